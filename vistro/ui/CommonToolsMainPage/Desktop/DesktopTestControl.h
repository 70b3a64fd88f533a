#pragma once
// Test seam of the host's desktop services: failures of OpenDesktopUrl, scripted answers of the
// folder chooser, and a journal of both ("OpenDesktopUrl" with the URL, "ChooseExistingDirectory"
// with the start folder, in CallRecord::detail; result 1 opened or chosen, 0 not).
#include "keelson/TestControl.h"

#include <QString>
#include <vector>

namespace commontoolsfw {
namespace test {

// Fault("OpenDesktopUrl", code): the call fails without reaching the desktop.
void FailCall(const keelson::test::Fault& fault);
// From now on the chooser shows no dialog: it returns the queued answers in order, then empty
// (a cancel). An empty answer is a cancel.
void ScriptFolderChooser(const QStringList& answers);
std::vector<keelson::test::CallRecord> Journal();
std::vector<keelson::test::CallRecord> Journal(const std::string& function);
void ClearFaults();
void ClearJournal();
// No faults, no journal, the real chooser.
void Reset();

} // namespace test
} // namespace commontoolsfw
