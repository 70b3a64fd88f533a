#include "usbsim/SpeakerStream.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "keelson/TimeUtil.h"

namespace usbsim {

namespace {
// The render thread plays the queue in periods of this length.
constexpr int64_t kPeriodMs = 20;
} // namespace

SpeakerStream::SpeakerStream(std::shared_ptr<Speaker> speaker, const AudioFormat& format, size_t capacity)
    : m_speaker(std::move(speaker)), m_format(format), m_capacity(capacity)
{
}

SpeakerStream::~SpeakerStream()
{
    stop();
    if (m_thread.joinable()) {
        // Only when the last reference went away on the render thread itself.
        m_thread.detach();
    }
}

bool SpeakerStream::ValidFormat(const AudioFormat& f)
{
    const bool bitsOk = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24
                        || f.bitsPerSample == 32;
    return f.channels >= 1 && f.channels <= 8 && bitsOk && f.sampleRate >= 1000 && f.sampleRate <= 384000;
}

size_t SpeakerStream::bytesPerSecond() const
{
    return static_cast<size_t>(m_format.channels) * m_format.sampleRate * (m_format.bitsPerSample / 8u);
}

void SpeakerStream::setRenderHook(RenderHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

Status SpeakerStream::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_speaker || !m_speaker->plugged()) {
        return Status::Unplugged;
    }
    if (m_running) {
        return Status::Ok;
    }
    if (m_thread.joinable()) {
        // A stream that was stopped from its own render thread and is started again.
        m_thread.detach();
    }
    m_running = true;
    m_stopped = false;
    m_thread = std::thread(&SpeakerStream::renderLoop, this);
    return Status::Ok;
}

void SpeakerStream::stop()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_running = false;
        m_queue.clear();
        m_cond.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
            worker = std::move(m_thread);
        }
    }
    if (worker.joinable()) {
        worker.join();
    }
}

void SpeakerStream::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = paused;
    m_cond.notify_all();
}

bool SpeakerStream::paused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

bool SpeakerStream::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool SpeakerStream::stopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

SpeakerStream::Write SpeakerStream::write(const void* data, size_t length)
{
    if (!m_speaker || !m_speaker->plugged()) {
        return Write::Unplugged;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) {
        return Write::Stopped;
    }
    if (length > m_capacity) {
        return Write::TooLarge;
    }
    if (m_queue.size() + length > m_capacity) {
        return Write::Full;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_queue.insert(m_queue.end(), bytes, bytes + length);
    m_cond.notify_all();
    return Write::Accepted;
}

size_t SpeakerStream::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

uint64_t SpeakerStream::renderedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rendered;
}

uint64_t SpeakerStream::renderedHash() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hash;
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = std::min(1.0f, std::max(0.0f, volume));
}

float SpeakerStream::volume() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

void SpeakerStream::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_queue.empty() || m_stopped || m_paused || !m_running; });
}

void SpeakerStream::renderLoop()
{
    const size_t perSecond = std::max<size_t>(1, bytesPerSecond());
    const size_t frame = std::max<size_t>(1, static_cast<size_t>(m_format.channels) * (m_format.bitsPerSample / 8u));
    size_t period = perSecond * kPeriodMs / 1000;
    period = std::max(frame, period - period % frame);
    std::vector<uint8_t> piece;
    for (;;) {
        RenderHook hook;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_stopped || (!m_paused && !m_queue.empty()); });
            if (m_stopped) {
                return;
            }
            if (!m_speaker->plugged()) {
                // The device went away under the stream: nothing more can be played.
                m_running = false;
                m_queue.clear();
                m_cond.notify_all();
                return;
            }
            const size_t n = std::min(period, m_queue.size());
            piece.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
            m_rendered += n;
            m_hash = Hash(piece.data(), n, m_hash);
            hook = m_hook;
            m_cond.notify_all(); // a drain may be waiting for the queue to empty
        }
        if (hook) {
            hook(piece.data(), piece.size());
        }
        // The speaker takes the piece in real time.
        const int64_t ms = static_cast<int64_t>(piece.size() * 1000 / perSecond);
        keelson::TimeUtil::SleepMs(std::max<int64_t>(1, ms));
    }
}

} // namespace usbsim
