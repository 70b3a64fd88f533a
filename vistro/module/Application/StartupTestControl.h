#pragma once
// Test seam of the host's start-up: the program folder that test.json, the seeds, the database, the
// sign-on program and the default storage folder are taken from.
#include <QString>

#include "keelson/TestControl.h"

namespace commontoolsfw {
namespace test {

// Empty restores the running program's folder.
void SetProgramFolder(const QString& folder);

} // namespace test
} // namespace commontoolsfw
