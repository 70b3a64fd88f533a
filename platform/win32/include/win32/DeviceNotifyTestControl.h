#pragma once
// Test seam of the device-change service: failures injected by function name ("RegisterClassW",
// "CreateWindowExW", "RegisterDeviceNotificationW", "PostThreadMessageW"; the code becomes the last
// error), a journal of those calls and of every WM_DEVICECHANGE queued to a window ("WM_DEVICECHANGE",
// command = wParam, detail = device type), and broadcasts of any header to the registered windows.
#include "win32/Win32Export.h"
#include <vector>

#include "keelson/TestControl.h"
#include "win32/DeviceNotify.h"

namespace win32 {
namespace test {

WIN32_API void FailCall(const keelson::test::Fault& fault);
WIN32_API std::vector<keelson::test::CallRecord> Journal();
WIN32_API std::vector<keelson::test::CallRecord> Journal(const std::string& function);
WIN32_API void ClearFaults();
WIN32_API void ClearJournal();
WIN32_API void Reset();

// Queues WM_DEVICECHANGE with a copy of the header (header->dbch_size bytes; null sends none) to every
// window registered for device notifications, as Windows broadcasts volume and port changes.
WIN32_API void BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* header);
// Windows registered for device notifications right now.
WIN32_API int RegisteredWindowCount();

} // namespace test
} // namespace win32
