#pragma once
// A worker that calls Run() over and over on one thread of its own.
//
// - BeginThread(arg) starts the thread; the argument is the scheduling hint of the original toolkit
//   and is accepted for compatibility (callers pass 100). A second BeginThread while the thread runs
//   does nothing and returns true.
// - Run() returning true asks to be called again; the loop pauses briefly (1 ms, interrupted by
//   EndThread) between calls, so a Run that finds nothing to do never spins a core.
//   Run() returning false ends the loop: the thread finishes by itself; EndThread still joins it.
// - EndThread() asks the loop to end and joins it; when it returns, Run is not running. It returns at
//   once when the thread was never started, and may be called from Run's own thread (it then only
//   asks the loop to end).
// - The destructor ends the thread, but a subclass must call EndThread() in its own destructor,
//   since Run is a virtual of the subclass.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace keelson {

class CSingleBaseThreadNoAssert
{
public:
    CSingleBaseThreadNoAssert();
    virtual ~CSingleBaseThreadNoAssert();
    CSingleBaseThreadNoAssert(const CSingleBaseThreadNoAssert&) = delete;
    CSingleBaseThreadNoAssert& operator=(const CSingleBaseThreadNoAssert&) = delete;

    bool BeginThread(int hint = 100);
    void EndThread();
    bool IsRunning() const;

protected:
    virtual bool Run() = 0;
    // True once EndThread was asked; a long Run can check it to return early.
    bool IsStopRequested() const;

private:
    void loop();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};

} // namespace keelson

using keelson::CSingleBaseThreadNoAssert;
