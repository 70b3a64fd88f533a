#pragma once
// Process-wide state of the burner: the test seam's faults and journal and where results are emitted.
#include <atomic>

#include "keelson/CallRecorder.h"

namespace flintbox {
namespace detail {

keelson::test::FaultInjector& Faults();
keelson::test::CallJournal& CallLog();
std::atomic<bool>& AnswerFromForeignThread();
std::atomic<bool>& Silent();

} // namespace detail
} // namespace flintbox
