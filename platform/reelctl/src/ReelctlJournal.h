#pragma once
// The library's journal of calls and its injected refusals, behind the test seam
// (reelctl/ReelctlTestControl.h). Both are safe from any thread.
#include <string>

#include "keelson/CallRecorder.h"
#include "reelctl/Reelctl.h"

namespace reelctl {
namespace detail {

keelson::test::FaultInjector& Faults();
keelson::test::CallJournal& CallLog();

std::string describe(int enable);
std::string describe(const FuBeautyParam* p);
std::string describe(const FuShapeParam* p);
std::string describe(const FuFilterParam* p);
std::string describeMakeup(int id, int level);

} // namespace detail
} // namespace reelctl
