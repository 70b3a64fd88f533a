/*
 * Test-facing wrappers over the device-change service's shared fault injector, call journal and
 * window registry. Tests queue failures, read or clear the recorded calls, and push device-change
 * broadcasts through the same queue that real plug events use.
 */
#include "win32/DeviceNotifyTestControl.h"

#include "DeviceNotifyDetail.h"

namespace win32 {
namespace test {

void FailCall(const keelson::test::Fault& fault)
{
    detail::DeviceNotifyFaults().add(fault);
}

std::vector<keelson::test::CallRecord> Journal()
{
    return detail::DeviceNotifyJournal().entries();
}

std::vector<keelson::test::CallRecord> Journal(const std::string& function)
{
    return detail::DeviceNotifyJournal().entries(function);
}

void ClearFaults()
{
    detail::DeviceNotifyFaults().clear();
}

void ClearJournal()
{
    detail::DeviceNotifyJournal().clear();
}

// Puts both the fault list and the journal back to empty, so one test's queued failures and
// records do not leak into the next.
void Reset()
{
    ClearFaults();
    ClearJournal();
}

void BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header)
{
    detail::QueueDeviceChange(event, header, nullptr);
}

int RegisteredWindowCount()
{
    return detail::RegisteredWindowCount();
}

} // namespace test
} // namespace win32
