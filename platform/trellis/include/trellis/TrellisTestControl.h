#pragma once
// Test seam of the camera SDK: injected failures, a journal of calls with decoded records, and a
// reset between tests. Tests and benchmarks only (keelson/TestControl.h).
#include <cstddef>
#include <string>
#include <vector>

#include "keelson/TestControl.h"
#include "trellis/TrellisSdk.h"

namespace trellis {
namespace test {

using keelson::test::Fault;
using keelson::test::kAnyCommand;
using JournalEntry = keelson::test::CallRecord;

// Injected failures of the exported functions ("USB_Login", "USB_SetDeviceConfig", ...), checked before
// the call reaches the device; a failing call returns its failure value with the rule's code as the last
// error. Rules add up; the first matching one is used.
TRELLIS_API void FailCall(const Fault& fault);
TRELLIS_API void ClearFaults();

// One entry per exported call: login, command, handle, result, last error and the decoded record. The
// journal keeps the latest calls: past kJournalLimit entries the older half is dropped.
constexpr size_t kJournalLimit = keelson::test::CallJournal::kDefaultLimit;

TRELLIS_API std::vector<JournalEntry> Journal();
// Entries of one function only.
TRELLIS_API std::vector<JournalEntry> Journal(const std::string& function);
TRELLIS_API void ClearJournal();

// Logs out every login, stops every channel, forgets failures and journal, marks the SDK not
// initialised, unplugs every device and keeps the program's device file world from starting, so that
// a test plugs exactly the devices it wants.
TRELLIS_API void Reset();

// Number of logins currently known to the SDK.
TRELLIS_API int LoginCount();

} // namespace test
} // namespace trellis
