// Morphex's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "morphex/MorphexTestControl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "PacketPool.h"
#include "TestSeam.h"

namespace morphex {

namespace {

// Encoder hold. `held` is atomic so that `WaitWhileHeld` can skip the mutex when nothing is held.
// `stallMs` is a one-shot pause: `WaitWhileHeld` takes it by exchanging in 0.
struct Hold
{
    std::mutex mutex;
    std::condition_variable released;
    std::atomic<bool> held{false};
    std::atomic<int> stallMs{0};
};

// A function-local static, so it is built on first use, whichever translation unit calls first.
Hold& hold()
{
    static Hold h;
    return h;
}

// Repair hold. `held` and `waiting` are read and written only under `mutex`; `waiting` counts
// repairs parked in `WaitWhileRepairsHeld`, which `RepairsWaiting` reports.
struct RepairHold
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    int waiting = 0;
};

RepairHold& repairHold()
{
    static RepairHold h;
    return h;
}

struct Taken
{
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
};

Taken& taken()
{
    static Taken t;
    return t;
}

// Files that grew past their reserved room since the last `Reset`.
std::atomic<int> g_pastReservation{0};

} // namespace

namespace detail {

keelson::test::FaultInjector& Faults()
{
    static keelson::test::FaultInjector f;
    return f;
}

keelson::test::CallJournal& CallLog()
{
    static keelson::test::CallJournal j;
    return j;
}

void WaitWhileHeld()
{
    Hold& h = hold();
    // The exchange hands the stall to whichever encoder thread arrives first; the threads after it
    // do not sleep.
    if (const int ms = h.stallMs.exchange(0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (!h.held)
        return;
    // The predicate is checked again under the mutex. `HoldEncoders` changes `held` under the same
    // mutex, so a release between the unlocked check and the wait is not missed.
    std::unique_lock<std::mutex> lock(h.mutex);
    h.released.wait(lock, [&h] { return !h.held; });
}

void WaitWhileRepairsHeld(const int* cancel)
{
    RepairHold& h = repairHold();
    std::unique_lock<std::mutex> lock(h.mutex);
    ++h.waiting;
    h.released.notify_all();
    // The cancel flag is the caller's plain int: looked at every few milliseconds.
    while (h.held && !(cancel && __atomic_load_n(cancel, __ATOMIC_ACQUIRE)))
        h.released.wait_for(lock, std::chrono::milliseconds(10));
    --h.waiting;
    h.released.notify_all();
}

bool EncodersHeld()
{
    return hold().held;
}

void VideoFrameTaken()
{
    Taken& t = taken();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        ++t.count;
    }
    t.changed.notify_all();
}

void GrewPastReservation()
{
    ++g_pastReservation;
}

} // namespace detail

namespace test {

void FailCall(const Fault& fault)
{
    detail::Faults().add(fault);
}

void ClearFaults()
{
    detail::Faults().clear();
}

std::vector<JournalEntry> Journal()
{
    return detail::CallLog().entries();
}

std::vector<JournalEntry> Journal(const std::string& function)
{
    return detail::CallLog().entries(function);
}

void ClearJournal()
{
    detail::CallLog().clear();
}

void HoldEncoders(bool on)
{
    Hold& h = hold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        // The flag is set under the mutex before notifying, so a waiter cannot test it and then
        // miss the wake-up.
        h.held = on;
    }
    h.released.notify_all();
}

void HoldRepairs(bool on)
{
    RepairHold& h = repairHold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.held = on;
    }
    h.released.notify_all();
}

int RepairsWaiting()
{
    RepairHold& h = repairHold();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.waiting;
}

void StallEncoders(int ms)
{
    hold().stallMs = ms;
}

// Leaves the video-frame count and the repair I/O log untouched; `ClearRepairIo` clears the log.
void Reset()
{
    ClearFaults();
    ClearJournal();
    StallEncoders(0);
    HoldEncoders(false);
    HoldRepairs(false);
    g_pastReservation = 0;
}

int FilesPastReservation()
{
    return g_pastReservation.load();
}

int LiveHandleCount()
{
    return detail::LiveHandleCount();
}

void WaitUntilWritten(void* handle)
{
    detail::WaitUntilWritten(handle);
}

int QueuedVideoFrames(void* handle)
{
    return detail::QueuedVideoFrames(handle);
}

uint64_t VideoFramesTaken()
{
    Taken& t = taken();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.count;
}

void WaitForVideoFrameTaken(uint64_t seen, int timeoutMs)
{
    Taken& t = taken();
    std::unique_lock<std::mutex> lock(t.mutex);
    // Also returns on timeout without saying so. Callers compare `VideoFramesTaken()` with `seen`
    // again. With `seen` 5 and `count` 6 it returns at once.
    t.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&t, seen] { return t.count > seen; });
}

int64_t PacketBuffersMapped()
{
    return PacketPool::mappedNow();
}

int64_t PacketBuffersMappedSoFar()
{
    return PacketPool::mappedTotal();
}

} // namespace test

} // namespace morphex

namespace morphex {

namespace {

struct RepairIoLog
{
    std::mutex mutex;
    std::vector<test::RepairIo> journal;
    std::atomic<int64_t> reads{0};
    std::atomic<int64_t> largestRead{0};
    std::atomic<int> slowMs{0};
    // CancelRepairsAfterReads: the caller's flag, set once `cancelAfter` reads were made.
    std::atomic<int*> cancelFlag{nullptr};
    std::atomic<int64_t> cancelAfter{0};
};

RepairIoLog& repairIo()
{
    static RepairIoLog log;
    return log;
}

} // namespace

namespace detail {

void RepairRead(size_t bytes)
{
    RepairIoLog& log = repairIo();
    // `made` includes this read. With `cancelAfter` 3, the third read sets the flag and every
    // later read sets it again.
    const int64_t made = ++log.reads;
    int64_t largest = log.largestRead.load();
    // Only ever raises the maximum. A failed `compare_exchange_weak` reloads `largest`, so the
    // loop ends once the stored value is at least `bytes`.
    while (int64_t(bytes) > largest && !log.largestRead.compare_exchange_weak(largest, int64_t(bytes))) {
    }
    if (int* flag = log.cancelFlag.load(); flag && made >= log.cancelAfter.load())
        __atomic_store_n(flag, 1, __ATOMIC_RELEASE);
    if (const int ms = log.slowMs.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RepairWrote(char kind, int64_t at, int64_t bytes)
{
    RepairIoLog& log = repairIo();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.journal.push_back(test::RepairIo{kind, at, bytes});
}

} // namespace detail

namespace test {

void SlowRepairReads(int ms)
{
    repairIo().slowMs = ms;
}

int64_t RepairReads()
{
    return repairIo().reads.load();
}

int64_t RepairLargestRead()
{
    return repairIo().largestRead.load();
}

void CancelRepairsAfterReads(int* flag, int64_t reads)
{
    RepairIoLog& log = repairIo();
    // The count is stored before the flag. A read that sees the new flag then also sees the new
    // count, never a stale one.
    log.cancelAfter = reads;
    log.cancelFlag = flag;
}

std::vector<RepairIo> RepairJournal()
{
    RepairIoLog& log = repairIo();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.journal;
}

void ClearRepairIo()
{
    RepairIoLog& log = repairIo();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.journal.clear();
    log.reads = 0;
    log.largestRead = 0;
    // A null flag stops `RepairRead` from cancelling. `slowMs` and `cancelAfter` stay as they
    // were.
    log.cancelFlag = nullptr;
}

} // namespace test

} // namespace morphex
