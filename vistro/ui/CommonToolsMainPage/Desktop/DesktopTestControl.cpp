/*
 * Test-side controls that write the shared desktop state the services read: faults, the chooser
 * script and the journal.
 */
#include "DesktopTestControl.h"

#include "DesktopServicesPrivate.h"

namespace commontoolsfw {
namespace test {

void FailCall(const keelson::test::Fault& fault)
{
    detail::desktopState().faults.add(fault);
}

void ScriptFolderChooser(const QStringList& answers)
{
    detail::DesktopState& state = detail::desktopState();
    // ChooseExistingDirectory holds this same mutex while it reads the script; the queue is
    // replaced whole, not appended to.
    QMutexLocker lock(&state.mutex);
    state.chooserScripted = true;
    state.chooserAnswers = answers;
}

std::vector<keelson::test::CallRecord> Journal()
{
    return detail::desktopState().journal.entries();
}

std::vector<keelson::test::CallRecord> Journal(const std::string& function)
{
    return detail::desktopState().journal.entries(function);
}

void ClearFaults()
{
    detail::desktopState().faults.clear();
}

void ClearJournal()
{
    detail::desktopState().journal.clear();
}

void Reset()
{
    ClearFaults();
    ClearJournal();
    // Faults and journal are cleared first; then, under the mutex, scripting is turned off and the
    // queue emptied.
    detail::DesktopState& state = detail::desktopState();
    QMutexLocker lock(&state.mutex);
    state.chooserScripted = false;
    state.chooserAnswers.clear();
}

} // namespace test
} // namespace commontoolsfw
