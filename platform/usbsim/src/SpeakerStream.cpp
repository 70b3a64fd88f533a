#include "usbsim/SpeakerStream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "keelson/TimeUtil.h"
#include "usbsim/SpeakerOutput.h"

namespace usbsim {

namespace {
// The render thread plays the queue in periods of this length.
constexpr int64_t kPeriodMs = 20;
constexpr uint64_t kHashSeed = 14695981039346656037ULL;
} // namespace

struct SpeakerStream::State
{
    State(std::shared_ptr<Speaker> s, const AudioFormat& f, size_t c)
        : speaker(std::move(s)), format(f), capacity(c)
    {
    }

    const std::shared_ptr<Speaker> speaker;
    const AudioFormat format;
    const size_t capacity;

    std::mutex mutex; // guards everything below
    std::condition_variable cond;
    std::deque<uint8_t> queue;
    bool running = false;
    bool stopped = false;
    bool paused = false;
    float volume = 1.0f;
    uint64_t rendered = 0;
    uint64_t hash = kHashSeed;
    uint64_t generation = 0; // of the render loop that may run
    RenderHook hook;
    std::thread thread;
};

SpeakerStream::SpeakerStream(std::shared_ptr<Speaker> speaker, const AudioFormat& format, size_t capacity)
    : m_format(format), m_capacity(capacity),
      m_state(std::make_shared<State>(std::move(speaker), format, capacity))
{
}

SpeakerStream::~SpeakerStream()
{
    stop();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->thread.joinable()) {
        // Only when the last reference went away on the render thread itself: its loop holds the
        // state and ends at its next look at it.
        m_state->thread.detach();
    }
}

bool SpeakerStream::ValidFormat(const AudioFormat& f)
{
    const bool bitsOk =
        f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
    return f.channels >= 1 && f.channels <= 8 && bitsOk && f.sampleRate >= 1000 && f.sampleRate <= 384000;
}

void SpeakerStream::setRenderHook(RenderHook hook)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->hook = std::move(hook);
}

Status SpeakerStream::start()
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.speaker || !s.speaker->plugged()) {
        return Status::Unplugged;
    }
    if (s.running) {
        return Status::Ok;
    }
    if (s.thread.joinable()) {
        // Stopped from its own render thread and started again: that loop ends by its generation.
        s.thread.detach();
    }
    s.running = true;
    s.stopped = false;
    s.thread = std::thread(&SpeakerStream::renderLoop, m_state, ++s.generation);
    return Status::Ok;
}

void SpeakerStream::stop()
{
    std::thread worker;
    {
        State& s = *m_state;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopped = true;
        s.running = false;
        s.queue.clear();
        s.cond.notify_all();
        if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) {
            worker = std::move(s.thread);
        }
    }
    if (worker.joinable()) {
        worker.join();
    }
}

void SpeakerStream::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->paused = paused;
    m_state->cond.notify_all();
}

bool SpeakerStream::paused() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->paused;
}

bool SpeakerStream::running() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

bool SpeakerStream::stopped() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->stopped;
}

SpeakerStream::Write SpeakerStream::write(const void* data, size_t length)
{
    State& s = *m_state;
    if (!s.speaker || !s.speaker->plugged()) {
        return Write::Unplugged;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stopped) {
        return Write::Stopped;
    }
    if (length > s.capacity) {
        return Write::TooLarge;
    }
    if (s.queue.size() + length > s.capacity) {
        return Write::Full;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    s.queue.insert(s.queue.end(), bytes, bytes + length);
    s.cond.notify_all();
    return Write::Accepted;
}

size_t SpeakerStream::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queue.size();
}

uint64_t SpeakerStream::renderedBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->rendered;
}

uint64_t SpeakerStream::renderedHash() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->hash;
}

uint64_t SpeakerStream::Hash(const uint8_t* data, size_t length, uint64_t seed)
{
    uint64_t h = seed;
    for (size_t i = 0; i < length; ++i) {
        h ^= data[i];
        h *= 1099511628211ULL;
    }
    return h;
}

void SpeakerStream::setVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->volume = std::min(1.0f, std::max(0.0f, volume));
}

float SpeakerStream::volume() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->volume;
}

void SpeakerStream::drain()
{
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.cond.wait(lock, [&s] { return s.queue.empty() || s.stopped || s.paused || !s.running; });
}

void SpeakerStream::renderLoop(std::shared_ptr<State> state, uint64_t generation)
{
    State& s = *state;
    const AudioFormat& f = s.format;
    const size_t perSecond =
        std::max<size_t>(1, static_cast<size_t>(f.channels) * f.sampleRate * (f.bitsPerSample / 8u));
    const size_t frame = std::max<size_t>(1, static_cast<size_t>(f.channels) * (f.bitsPerSample / 8u));
    size_t period = perSecond * kPeriodMs / 1000;
    period = std::max(frame, period - period % frame);
    std::vector<uint8_t> piece;
    for (;;) {
        RenderHook hook;
        float volume = 1.0f;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            const auto over = [&s, generation] { return s.stopped || s.generation != generation; };
            s.cond.wait(lock, [&] { return over() || (!s.paused && !s.queue.empty()); });
            if (over()) {
                return;
            }
            if (!s.speaker->plugged()) {
                // The device went away under the stream: nothing more can be played.
                s.running = false;
                s.queue.clear();
                s.cond.notify_all();
                return;
            }
            const size_t n = std::min(period, s.queue.size());
            piece.assign(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(n));
            s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(n));
            s.rendered += n;
            s.hash = Hash(piece.data(), n, s.hash);
            hook = s.hook;
            volume = s.volume;
            s.cond.notify_all(); // a drain may be waiting for the queue to empty
        }
        NoteSpeakerOutput(*s.speaker, f, piece.data(), piece.size(), volume);
        if (hook) {
            hook(piece.data(), piece.size());
        }
        // The speaker takes the piece in real time.
        const int64_t ms = static_cast<int64_t>(piece.size() * 1000 / perSecond);
        keelson::TimeUtil::SleepMs(std::max<int64_t>(1, ms));
    }
}

} // namespace usbsim
