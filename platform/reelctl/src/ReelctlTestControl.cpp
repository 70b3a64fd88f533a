// The library's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "reelctl/ReelctlTestControl.h"

#include "ReelctlJournal.h"

namespace reelctl {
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

void Reset()
{
    ClearFaults();
    ClearJournal();
}

} // namespace test
} // namespace reelctl
