#pragma once
// Test seam of the camera SDK: injected failures, a journal of calls with decoded records, and a
// reset between tests. Product code never includes this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trellis {
namespace test {

// Any command: the failure applies to every call of the function.
constexpr int kAnyCommand = -1;

// The next `times` calls of `function` ("USB_Login", "USB_SetDeviceConfig", ...) with that command
// fail with `errorCode` before reaching the device. Rules add up; the first matching one is used.
void FailCall(const std::string& function, int times, int errorCode, int command = kAnyCommand);
void ClearFailures();

struct JournalEntry
{
    std::string function; // "USB_SetDeviceConfig"
    int loginId = -1;     // -1 when the call has none
    int command = -1;     // configuration command, -1 when none
    int handle = -1;      // channel handle argument or result, -1 when none
    int result = 0;       // the function's result
    int error = 0;        // last error after the call (0 on success)
    std::string detail;   // the decoded record, e.g. "value=1 mode=2" or "type=101 1920x1080@30"
};

// The journal keeps the latest calls: past kJournalLimit entries the older half is dropped.
constexpr size_t kJournalLimit = 20000;

std::vector<JournalEntry> Journal();
// Entries of one function only.
std::vector<JournalEntry> Journal(const std::string& function);
void ClearJournal();

// Logs out every login, stops every channel, forgets failures and journal, marks the SDK not
// initialised, unplugs every device and keeps the program's device file world from starting, so that
// a test plugs exactly the devices it wants.
void Reset();

// Number of logins currently known to the SDK.
int LoginCount();

} // namespace test
} // namespace trellis
