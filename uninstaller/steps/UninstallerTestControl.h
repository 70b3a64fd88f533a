#pragma once
// Test seam of the uninstall steps: entries the system refuses to remove, and where the running
// uninstaller is.
#include "keelson/TestControl.h"

#include <QString>

namespace appinstaller {

// Every entry with this file name stays where it is and counts as not removable, as a file in use
// on Windows would. An empty name ends the refusal.
void SetRemovalRefusedForTest(const QString& fileName);
// The steps take this file for the running uninstaller (the one the install location must hold); an
// empty name returns to the program's own file.
void SetRunningUninstallerForTest(const QString& file);

} // namespace appinstaller
