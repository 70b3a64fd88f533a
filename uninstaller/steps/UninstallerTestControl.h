#pragma once
// Test seam of the uninstall steps: entries the system refuses to remove.
#include "keelson/TestControl.h"

#include <QString>

namespace appinstaller {

// Every entry with this file name stays where it is and counts as not removable, as a file in use
// on Windows would. An empty name ends the refusal.
void SetRemovalRefusedForTest(const QString& fileName);

} // namespace appinstaller
