// Morphex's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "morphex/MorphexTestControl.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "TestSeam.h"

namespace morphex {

namespace {

struct Hold
{
    std::mutex mutex;
    std::condition_variable released;
    std::atomic<bool> held{false};
};

Hold& hold()
{
    static Hold h;
    return h;
}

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
    if (!h.held)
        return;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.released.wait(lock, [&h] { return !h.held; });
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
        h.held = on;
    }
    h.released.notify_all();
}

void Reset()
{
    ClearFaults();
    ClearJournal();
    HoldEncoders(false);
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

} // namespace test

} // namespace morphex
