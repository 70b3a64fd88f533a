#include "keelson/SingleBaseThread.h"

#include <chrono>

namespace keelson {

CSingleBaseThreadNoAssert::CSingleBaseThreadNoAssert() = default;

CSingleBaseThreadNoAssert::~CSingleBaseThreadNoAssert()
{
    EndThread();
}

bool CSingleBaseThreadNoAssert::BeginThread(int /*hint*/)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) {
        if (m_running) {
            return true;
        }
        // The previous loop ended by itself (Run returned false): collect it before starting again.
        m_thread.join();
    }
    m_stop = false;
    m_running = true;
    m_thread = std::thread(&CSingleBaseThreadNoAssert::loop, this);
    return true;
}

void CSingleBaseThreadNoAssert::EndThread()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            return;
        }
        m_stop = true;
        m_cond.notify_all();
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // Called from Run itself: the loop ends after this Run returns.
            return;
        }
        worker = std::move(m_thread);
    }
    worker.join();
}

bool CSingleBaseThreadNoAssert::IsRunning() const
{
    return m_running;
}

bool CSingleBaseThreadNoAssert::IsStopRequested() const
{
    return m_stop;
}

void CSingleBaseThreadNoAssert::loop()
{
    while (!m_stop) {
        if (!Run()) {
            break;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stop.load(); });
    }
    m_running = false;
}

} // namespace keelson
