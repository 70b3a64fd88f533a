/*
 * Buffers PCM bytes written by a producer and plays them on a render thread, which hands pieces of
 * whole frames, up to one period long, to a sink. All mutable state lives in one shared State,
 * guarded by one mutex and one condition variable. The render thread holds its own shared_ptr to
 * that State, so the State outlives the PlayQueue while a loop still runs. start launches a loop
 * tagged with a new generation, and stop clears the queue and joins the loop. A failing sink or a
 * vanished device ends playback, and each played piece adds to a byte count and a running FNV-1a
 * hash.
 */
#include "usbsim/PlayQueue.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace usbsim {

struct PlayQueue::State
{
    // periodBytes is rounded down to whole frames but never below one frame. With 4-byte frames, a
    // period of 3530 becomes 3528 and a period of 2 becomes 4; a frame size of 0 becomes 1.
    State(size_t c, size_t p, size_t f, Sink s, Present pr)
        : capacity(c), frameBytes(std::max<size_t>(1, f)),
          periodBytes(std::max(frameBytes, p - p % std::max<size_t>(1, f))), sink(std::move(s)),
          present(std::move(pr))
    {
    }
    // With no Present callback the device always counts as present.
    bool gone() const { return present && !present(); }

    const size_t capacity;
    const size_t frameBytes;
    const size_t periodBytes;
    const Sink sink;
    const Present present;

    mutable std::mutex mutex; // guards everything below
    std::condition_variable cond;
    std::deque<uint8_t> queue;
    bool running = false;
    bool stopped = false;
    bool paused = false;
    bool lost = false;
    bool busy = false; // the render thread plays a piece taken from the queue
    float volume = 1.0f;
    uint64_t rendered = 0;
    // Starts at the 64-bit FNV offset basis; each rendered piece is folded in by Hash.
    uint64_t hash = 14695981039346656037ULL;
    uint64_t generation = 0; // of the render loop that may run
    RenderHook hook;
    std::thread thread;
};

PlayQueue::PlayQueue(size_t capacity, size_t periodBytes, size_t frameBytes, Sink sink, Present present)
    : m_state(std::make_shared<State>(capacity, periodBytes, frameBytes, std::move(sink), std::move(present)))
{
}

PlayQueue::~PlayQueue()
{
    stop();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->thread.joinable()) {
        // Only when destroyed on the render thread itself: its loop holds the state and ends at its
        // next look at it.
        m_state->thread.detach();
    }
}

size_t PlayQueue::capacity() const
{
    return m_state->capacity;
}

void PlayQueue::setRenderHook(RenderHook hook)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->hook = std::move(hook);
}

bool PlayQueue::start()
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lost || s.gone()) {
        return false;
    }
    // Already running: no second thread is made.
    if (s.running) {
        return true;
    }
    if (s.thread.joinable()) {
        // Stopped from its own render thread and started again: that loop ends by its generation.
        s.thread.detach();
    }
    s.running = true;
    s.stopped = false;
    // The loop gets its own copy of the shared_ptr and the new generation, so an older loop that
    // wakes sees a different generation and returns.
    s.thread = std::thread(&PlayQueue::RenderLoop, m_state, ++s.generation);
    return true;
}

void PlayQueue::stop()
{
    // The thread is moved out under the lock and joined after the lock is released, because the
    // loop needs the mutex to see stopped and return. On the render thread itself it is not
    // joined, and is left for start or the destructor to detach.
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

void PlayQueue::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->paused = paused;
    m_state->cond.notify_all();
}

bool PlayQueue::paused() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->paused;
}

bool PlayQueue::running() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

bool PlayQueue::stopped() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->stopped;
}

bool PlayQueue::lost() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lost;
}

PlayQueue::Write PlayQueue::write(const void* data, size_t length)
{
    State& s = *m_state;
    // Checks run in order: unplugged, lost, stopped, longer than the whole queue, then longer than
    // the free room. A Full write can succeed once the render thread takes a piece; a TooLarge
    // write never can.
    if (s.gone()) {
        return Write::Unplugged;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lost) {
        return Write::Unplugged;
    }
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
    // A write is taken whole or not at all.
    s.queue.insert(s.queue.end(), bytes, bytes + length);
    s.cond.notify_all();
    return Write::Accepted;
}

void PlayQueue::drain()
{
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.cond.wait(lock, [&s] {
        // Returns once nothing more will be played: fewer than one frame is queued and no piece is
        // in the sink, or playback is not going on. Bytes short of one frame are never rendered,
        // so 3 bytes left with 4-byte frames counts as drained.
        return !s.running || s.stopped || s.paused || s.lost || (s.queue.size() < s.frameBytes && !s.busy);
    });
}

size_t PlayQueue::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queue.size();
}

uint64_t PlayQueue::renderedBytes() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->rendered;
}

uint64_t PlayQueue::renderedHash() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->hash;
}

// Each byte is XORed in and then multiplied by the 64-bit FNV prime. Because the previous result
// is the seed, hashing pieces one after another gives the same value as hashing their
// concatenation.
uint64_t PlayQueue::Hash(const uint8_t* data, size_t length, uint64_t seed)
{
    uint64_t h = seed;
    for (size_t i = 0; i < length; ++i) {
        h ^= data[i];
        h *= 1099511628211ULL;
    }
    return h;
}

void PlayQueue::setVolume(float volume)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // NaN or infinity resets the volume to full; other values are clamped to 0..1, so 1.5 gives 1
    // and -0.2 gives 0.
    m_state->volume = std::isfinite(volume) ? std::min(1.0f, std::max(0.0f, volume)) : 1.0f;
}

float PlayQueue::volume() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->volume;
}

void PlayQueue::RenderLoop(std::shared_ptr<State> state, uint64_t generation)
{
    State& s = *state;
    std::vector<uint8_t> piece;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        const auto over = [&s, generation] { return s.stopped || s.generation != generation; };
        // Wakes on stop, on a newer generation, or when unpaused with at least one whole frame
        // queued.
        s.cond.wait(lock, [&] { return over() || (!s.paused && s.queue.size() >= s.frameBytes); });
        if (over()) {
            return;
        }
        if (s.gone()) {
            // The device went away under the stream: nothing more can be played.
            s.running = false;
            s.queue.clear();
            s.cond.notify_all();
            return;
        }
        // Takes at most one period, rounded down to whole frames. With a period of 3528, 4-byte
        // frames and 10 bytes queued, n is 8.
        const size_t n = std::min(s.periodBytes, s.queue.size()) / s.frameBytes * s.frameBytes;
        piece.assign(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(n));
        s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(n));
        // busy keeps drain waiting while the piece is out of the queue but not yet played.
        s.busy = true;
        const float volume = s.volume;
        // Volume and hook are copied under the lock so the sink and hook can run unlocked, letting
        // writers and setters go on while a piece plays.
        const RenderHook hook = s.hook;
        s.cond.notify_all(); // the queue has room again
        lock.unlock();

        const bool played = s.sink(piece.data(), piece.size(), volume);
        if (played && hook) {
            hook(piece.data(), piece.size());
        }

        lock.lock();
        s.busy = false;
        // A sink returning false is final: lost makes start refuse and write report Unplugged from
        // then on.
        if (!played) {
            s.lost = true;
            s.running = false;
            s.queue.clear();
            s.cond.notify_all();
            return;
        }
        // Only played pieces are counted and hashed.
        s.rendered += n;
        s.hash = Hash(piece.data(), n, s.hash);
        s.cond.notify_all(); // a drain may be waiting for the queue to empty
    }
}

} // namespace usbsim
