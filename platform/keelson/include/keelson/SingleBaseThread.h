#pragma once
// A worker that calls Run() over and over on one thread of its own.
//
// - BeginThread(arg) starts the thread; the argument is the scheduling hint of the original toolkit
//   and is accepted for compatibility (callers pass 100). A second BeginThread while the loop runs
//   does nothing and returns true.
// - Run() returning true asks to be called again; the loop pauses briefly (1 ms, interrupted by
//   EndThread) between calls, so a Run that finds nothing to do never spins a core.
//   Run() returning false ends the loop: the thread finishes by itself, EndThread still joins it,
//   and a later BeginThread starts a fresh loop.
// - Once BeginThread has returned true, Run is called again after it: a BeginThread that meets a
//   running Run makes the loop go on even if that Run returns false.
// - EndThread() asks the loop to end and waits until it has; when it returns, Run is not running.
//   It returns at once when the thread was never started. Called from Run itself it only asks the
//   loop to end once that Run has returned; a BeginThread from the same Run withdraws the request.
//   A BeginThread from Run while another thread is ending the loop returns false.
// - Run is never called on two threads at once: a BeginThread from another thread while the loop is
//   on its way out after an EndThread waits for it to finish, then starts a new one. Concurrent
//   BeginThread and EndThread calls are safe; the later one wins.
// - The destructor ends the thread, but a subclass must call EndThread() in its own destructor,
//   since Run is a virtual of the subclass. An object must not be destroyed from its own Run.
#include "keelson/KeelsonExport.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace keelson {

class KEELSON_API CSingleBaseThreadNoAssert
{
public:
    CSingleBaseThreadNoAssert();
    virtual ~CSingleBaseThreadNoAssert();
    CSingleBaseThreadNoAssert(const CSingleBaseThreadNoAssert&) = delete;
    CSingleBaseThreadNoAssert& operator=(const CSingleBaseThreadNoAssert&) = delete;

    [[nodiscard]] bool BeginThread(int hint = 100);
    void EndThread();
    // True while a loop is alive and has not been asked to end.
    [[nodiscard]] bool IsRunning() const;

protected:
    [[nodiscard]] virtual bool Run() = 0;

private:
    void loop();
    [[nodiscard]] bool onLoopThread() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread m_thread;            // the latest loop; joined by EndThread or the next BeginThread
    std::thread::id m_loopId;        // thread of the live loop
    uint64_t m_generation = 0;       // counts the loops started
    bool m_loopAlive = false;        // a loop is executing (until it has left its last Run)
    std::atomic<bool> m_stop{false}; // the live loop is asked to end
    bool m_selfStop = false;         // ... by its own Run (a BeginThread from Run may withdraw it)
    bool m_rearm = false;            // a BeginThread met the running Run: call Run again
};

} // namespace keelson

using keelson::CSingleBaseThreadNoAssert;
