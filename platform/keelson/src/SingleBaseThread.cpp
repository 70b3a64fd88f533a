#include "keelson/SingleBaseThread.h"

#include <chrono>

namespace keelson {

CSingleBaseThreadNoAssert::CSingleBaseThreadNoAssert() = default;

CSingleBaseThreadNoAssert::~CSingleBaseThreadNoAssert()
{
    EndThread();
}

bool CSingleBaseThreadNoAssert::onLoopThread() const
{
    return m_loopAlive && m_loopId == std::this_thread::get_id();
}

bool CSingleBaseThreadNoAssert::BeginThread(int /*hint*/)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (onLoopThread()) {
        if (m_stop && !m_selfStop) {
            return false; // another thread is ending this loop and waits for it
        }
        m_stop = false;
        m_selfStop = false;
        m_rearm = true;
        return true;
    }
    // A loop on its way out after EndThread may still be inside Run: let it finish so that two Runs
    // never overlap.
    m_cond.wait(lock, [this] { return !m_loopAlive || !m_stop; });
    if (m_loopAlive) {
        m_rearm = true;
        return true;
    }
    if (m_thread.joinable()) {
        // The previous loop has left: it takes the mutex no more.
        m_thread.join();
    }
    m_stop = false;
    m_selfStop = false;
    m_rearm = false;
    m_loopAlive = true;
    ++m_generation;
    m_thread = std::thread(&CSingleBaseThreadNoAssert::loop, this);
    m_loopId = m_thread.get_id();
    return true;
}

void CSingleBaseThreadNoAssert::EndThread()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_loopAlive) {
        if (onLoopThread()) {
            // Called from Run itself: the loop ends after this Run returns.
            if (!m_stop) {
                m_selfStop = true;
            }
            m_stop = true;
            return;
        }
        m_stop = true;
        m_selfStop = false;
        m_cond.notify_all();
    }
    const uint64_t generation = m_generation;
    m_cond.wait(lock, [&] { return !m_loopAlive || m_generation != generation; });
    if (m_generation != generation) {
        // A BeginThread on another thread already collected our loop and started a new one.
        return;
    }
    std::thread worker = std::move(m_thread);
    lock.unlock();
    if (worker.joinable()) {
        worker.join();
    }
}

bool CSingleBaseThreadNoAssert::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loopAlive && !m_stop;
}

void CSingleBaseThreadNoAssert::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_rearm = false;
        lock.unlock();
        const bool again = Run();
        lock.lock();
        if (m_stop || (!again && !m_rearm)) {
            break;
        }
        m_cond.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop.load(); });
    }
    m_loopAlive = false;
    m_stop = false;
    m_selfStop = false;
    m_rearm = false;
    m_cond.notify_all();
}

} // namespace keelson
