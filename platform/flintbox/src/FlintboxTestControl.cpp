// The burner's test seam: compiled with VISTRO_TEST_CONTROL, like the tests that call it.
#include "flintbox/FlintboxTestControl.h"

#include "FirmwarePackage.h"
#include "FlintboxState.h"

namespace flintbox {
namespace test {

// The burner takes a pending fault by function name on its next call and returns that fault's code
// instead of doing the work.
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

void SetAnswerFromForeignThread(bool on)
{
    detail::AnswerFromForeignThread() = on;
}

void SetSilent(bool on)
{
    detail::Silent() = on;
}

// Returns all four pieces of shared state to their start: results are emitted again, no faults are
// pending, the journal is empty, and emission happens on the burning thread.
void Reset()
{
    SetSilent(false);
    ClearFaults();
    ClearJournal();
    SetAnswerFromForeignThread(false);
}

// Gives tests the exact bytes ReadPackage parses.
std::string BuildPackage(uint16_t version, uint16_t vid, uint16_t pid, const std::string& payload)
{
    return detail::EncodePackage(version, vid, pid, payload);
}

} // namespace test
} // namespace flintbox
