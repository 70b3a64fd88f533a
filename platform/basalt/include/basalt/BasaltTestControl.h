#pragma once
// Test seam of Basalt: point the store and the program folder at temporary folders.
#include "basalt/BasaltExport.h"
#include <QString>

#include "keelson/TestControl.h"

namespace basalt {
namespace test {

// The folder holding every stored file (settings, window state, accounts, configuration, update
// staging). An empty text restores the user configuration folder.
BASALT_API void SetStoreFolder(const QString& folder);
BASALT_API QString StoreFolder();
// The program folder (translations, update installation). Empty restores the running program's.
BASALT_API void SetProgramFolder(const QString& folder);
BASALT_API QString ProgramFolder();
// Writes the update feed folder into the stored configuration.
BASALT_API void SetUpdateFeedFolder(const QString& folder);
// Replaces the restart of rebootNow (default: start the program again and quit).
BASALT_API void SetRestartHook(void (*hook)());
// Makes the n-th file step of the next update installs fail (copies beside the place, then moves
// aside and into place, counted from 1 in file-name order); 0 or less: none.
BASALT_API void FailInstallStep(int step);
// PBKDF2 iterations of new password and answer digests, so that account tests run quickly. 0
// restores the real counts. Digests already stored keep the count they were made with.
BASALT_API void SetDigestIterations(int iterations);

} // namespace test
} // namespace basalt
