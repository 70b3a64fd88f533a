/*
 * Runs a producer callback on its own thread, either paced by the clock at a fixed frame rate or
 * one call per token while manual pacing is on. Each start makes a fresh Shared state and adds it
 * to the global registry, so the test seam can pump every live thread. The thread's lambda holds
 * its own shared_ptr, so the loop may outlive the StreamThread. The Shared mutex guards stop,
 * tokens, done and ended, and its condition variable wakes both the loop and anyone waiting in
 * pump or stop.
 */
#include "usbsim/UsbStream.h"

#include <algorithm>

#include "keelson/TimeUtil.h"
#include "stream/StreamRegistry.h"

namespace usbsim {

std::atomic<bool>& ManualPacing()
{
    static std::atomic<bool> manual{false};
    return manual;
}

// Never destroyed: owners of stream threads stop them from their own static destructors at exit.
std::mutex& registryMutex()
{
    // Allocated and never freed.
    static auto* m = new std::mutex;
    return *m;
}

std::set<std::shared_ptr<StreamThread::Shared>>& registry()
{
    static auto* r = new std::set<std::shared_ptr<StreamThread::Shared>>;
    return *r;
}

StreamThread::StreamThread() = default;

StreamThread::~StreamThread()
{
    stop();
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (m_thread.joinable()) {
        // Called from inside the producer, a join would wait on itself, so the thread is let go
        // and finishes on its own.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach(); // the loop holds its own state and ends after this frame
        } else {
            m_thread.join();
        }
    }
}

void StreamThread::start(int framesPerSecond, Producer producer)
{
    // A restart stops and joins the previous loop first, so one object never has two loops.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_joinMutex);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    auto shared = std::make_shared<Shared>();
    shared->producer = std::move(producer);
    // Clamped to 1..1000, so the divisions by fps below never see zero.
    shared->fps = std::max(1, std::min(1000, framesPerSecond));
    m_shared = shared;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().insert(shared);
    }
    std::lock_guard<std::mutex> lock(m_joinMutex);
    m_thread = std::thread([shared] {
        {
            std::lock_guard<std::mutex> l(shared->mutex);
            // Stored under the mutex for isStreamThread and PumpAllStreams, which skip waiting on
            // the calling thread.
            shared->threadId = std::this_thread::get_id();
        }
        uint32_t index = 0;
        int64_t startTick = TimeUtil::TickMs();
        bool wasManual = ManualPacing();
        for (;;) {
            {
                std::unique_lock<std::mutex> l(shared->mutex);
                if (shared->stop) {
                    break;
                }
                if (ManualPacing()) {
                    wasManual = true;
                    // SetManualStreams notifies every registered thread, so turning manual pacing
                    // off also ends this wait.
                    shared->cond.wait(l,
                                      [&] { return shared->stop || shared->tokens > 0 || !ManualPacing(); });
                    if (shared->stop) {
                        break;
                    }
                    if (shared->tokens == 0) {
                        continue; // manual mode was switched off
                    }
                    --shared->tokens;
                } else {
                    if (wasManual) {
                        wasManual = false;
                        // Rebases the clock so the next index is due now rather than replaying the
                        // time spent paused; at index 90 and 30 fps, startTick becomes now minus
                        // 3000.
                        startTick = TimeUtil::TickMs() - int64_t(index) * 1000 / shared->fps;
                    }
                    // Frame 45 at 30 fps is due 1500 ms after startTick.
                    const int64_t due = startTick + int64_t(index) * 1000 / shared->fps;
                    const int64_t now = TimeUtil::TickMs();
                    if (now < due) {
                        l.unlock();
                        // Short slices keep a stop quick.
                        TimeUtil::SleepMs(std::min<int64_t>(due - now, 5));
                        continue;
                    }
                    if (now - due > 1000) {
                        // Far behind (a stalled machine): carry on from now instead of bursting.
                        startTick = now - int64_t(index) * 1000 / shared->fps;
                    }
                }
            }
            // Runs without the lock, so pump and stop can take it meanwhile; false from the
            // producer ends the loop.
            const bool more = shared->producer(index++);
            std::lock_guard<std::mutex> l(shared->mutex);
            // done counts every call, including the last one that returned false.
            ++shared->done;
            shared->cond.notify_all();
            if (!more) {
                break;
            }
        }
        std::lock_guard<std::mutex> l(shared->mutex);
        // ended lets pump return when the loop stops short of its target.
        shared->ended = true;
        shared->producer = nullptr; // release what the producer holds on this thread
        shared->cond.notify_all();
    });
}

void StreamThread::stop()
{
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared) {
        return;
    }
    {
        std::lock_guard<std::mutex> l(shared->mutex);
        shared->stop = true;
        shared->cond.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(shared);
    }
    std::lock_guard<std::mutex> lock(m_joinMutex);
    // From the stream thread itself nothing is joined; the loop leaves when it next sees stop.
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) {
        return;
    }
    m_thread.join();
}

bool StreamThread::isStreamThread() const
{
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared) {
        return false;
    }
    std::lock_guard<std::mutex> l(shared->mutex);
    return shared->threadId == std::this_thread::get_id();
}

int StreamThread::pump(int n)
{
    std::shared_ptr<Shared> shared = m_shared;
    // Pumping from the stream thread would wait on itself forever.
    if (!shared || n <= 0 || isStreamThread()) {
        return 0;
    }
    std::unique_lock<std::mutex> l(shared->mutex);
    const int64_t before = shared->done;
    shared->tokens += n;
    // The target also counts tokens left over from earlier pumps.
    const int64_t target = shared->done + shared->tokens;
    shared->cond.notify_all();
    shared->cond.wait(l, [&] { return shared->done >= target || shared->ended; });
    // This can differ from n when the loop ended early or other pumps added tokens.
    return int(shared->done - before);
}

} // namespace usbsim
