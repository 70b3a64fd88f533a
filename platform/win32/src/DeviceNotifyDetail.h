#pragma once
// Shared by the device-change service and its test seam.
#include <string>

#include "keelson/CallRecorder.h"
#include "win32/DeviceNotify.h"

namespace win32 {
namespace detail {

keelson::test::FaultInjector& DeviceNotifyFaults();
keelson::test::CallJournal& DeviceNotifyJournal();
// Queues a copy of the header (null: none) to every registered window whose filter takes classGuid
// (null: every registered window).
void QueueDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header, const GUID* classGuid);
int RegisteredWindowCount();

} // namespace detail
} // namespace win32
