/*
 * Gives the program one time source. It is either the real steady clock and wall clock or, under
 * test control, a virtual clock that moves only when code sleeps or a test advances it. In virtual
 * mode SleepMs returns at once after moving the clock, and Now counts virtual seconds on from the
 * wall time at which the VirtualClock was made. Timers register watchers, which are called
 * whenever the virtual clock moves or the mode switches, so that they look at the time again.
 */
#include "keelson/TimeUtil.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "keelson/ClockWatch.h"

#ifdef VISTRO_TEST_CONTROL
#include "keelson/TimeTestControl.h"
#endif

namespace keelson {

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_virtualMs{0};
std::atomic<int64_t> g_sleptMs{0};
time_t g_virtualEpoch = 0;

int64_t realTickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The watchers of clock moves. Never freed: a timer destroyed during static destruction still
// removes its watcher.
struct Watchers
{
    std::mutex mutex;
    std::map<int, std::function<void()>> byId;
    int nextId = 1;
};

Watchers& watchers()
{
    static Watchers* const all = new Watchers;
    return *all;
}

// The virtual clock moved (or the clock was switched): every waiting timer looks again.
void clockMoved()
{
    Watchers& w = watchers();
    std::lock_guard<std::mutex> lock(w.mutex);
    // Watchers run with the mutex held, so a watcher that adds or removes a watcher would lock it
    // a second time on the same thread.
    for (auto& entry : w.byId) {
        entry.second();
    }
}
} // namespace

int AddClockWatcher(std::function<void()> watcher)
{
    Watchers& w = watchers();
    std::lock_guard<std::mutex> lock(w.mutex);
    const int id = w.nextId++;
    w.byId.emplace(id, std::move(watcher));
    return id;
}

void RemoveClockWatcher(int id)
{
    Watchers& w = watchers();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.byId.erase(id);
}

std::string TimeUtil::TimeT2StrShortDatetime(time_t t)
{
    struct tm local
    {
    };
    localtime_r(&t, &local);
    char buf[32];
    // The format yields 15 characters, so the 32-byte buffer always holds them.
    const size_t n = std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return std::string(buf, n);
}

int64_t TimeUtil::TickMs()
{
    return g_virtual ? g_virtualMs.load() : realTickMs();
}

void TimeUtil::SleepMs(int64_t ms)
{
    if (ms < 0) {
        ms = 0;
    }
    if (g_virtual) {
        g_virtualMs += ms;
        g_sleptMs += ms;
        clockMoved();
        // Let other threads run so that loops waiting on them still make progress.
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

time_t TimeUtil::Now()
{
    if (g_virtual) {
        // Whole seconds only: 2500 virtual ms add 2 seconds to the epoch.
        return g_virtualEpoch + static_cast<time_t>(g_virtualMs.load() / 1000);
    }
    return ::time(nullptr);
}

bool TimeUtil::IsVirtual()
{
    return g_virtual;
}

#ifdef VISTRO_TEST_CONTROL
VirtualClock::VirtualClock()
{
    // The counters and the epoch are set before g_virtual turns true, so TickMs and Now switch
    // over to a clock that starts at zero.
    g_virtualMs = 0;
    g_sleptMs = 0;
    g_virtualEpoch = ::time(nullptr);
    g_virtual = true;
    clockMoved();
}

VirtualClock::~VirtualClock()
{
    g_virtual = false;
    clockMoved();
}

void VirtualClock::advance(int64_t ms)
{
    // Unlike SleepMs, advancing does not count into sleptMs, so a test can tell the time code
    // slept apart from the time the test moved on.
    g_virtualMs += ms;
    clockMoved();
}

int64_t VirtualClock::elapsedMs() const
{
    return g_virtualMs;
}

int64_t VirtualClock::sleptMs() const
{
    return g_sleptMs;
}

#endif

} // namespace keelson
