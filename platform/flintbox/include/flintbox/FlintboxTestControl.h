#pragma once
// Test seam of the burner: injected failures, a journal of burn calls, package building and where the
// result is emitted from. Tests and benchmarks only (keelson/TestControl.h).
#include <cstdint>
#include <string>
#include <vector>

#include "flintbox/VistroBurnServer.h"
#include "keelson/TestControl.h"

namespace flintbox {
namespace test {

using keelson::test::Fault;
using JournalEntry = keelson::test::CallRecord;

// Failures of "checkFirm", "cleanCheckInfo" (the call answers false) and of the burn calls
// "ZV_Burner", "ZV_H3Burner", "ZV_ForceBurner" (the call reports the rule's code and leaves the camera
// alone). Rules add up.
FLINTBOX_API void FailCall(const Fault& fault);
FLINTBOX_API void ClearFaults();

// One entry per call: result is the reported code (or 1/0 for the checks), detail the target.
FLINTBOX_API std::vector<JournalEntry> Journal();
FLINTBOX_API std::vector<JournalEntry> Journal(const std::string& function);
FLINTBOX_API void ClearJournal();

// While on, each burn reports from a thread of its own (joined before the call returns).
FLINTBOX_API void SetAnswerFromForeignThread(bool on);

// While on, each burn ends without reporting at all: a burner that never answers.
FLINTBOX_API void SetSilent(bool on);

// Forgets faults and journal and answers on the caller's thread again.
FLINTBOX_API void Reset();

// The bytes of a package: header (magic, format, version, ids, payload size, SHA-256) and payload.
FLINTBOX_API std::string BuildPackage(uint16_t version, uint16_t vid, uint16_t pid,
                                      const std::string& payload);

} // namespace test
} // namespace flintbox
