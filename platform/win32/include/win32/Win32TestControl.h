#pragma once
// Test seam of win32: a registry folder of the test's own and a chosen processor architecture.
#include "keelson/TestControl.h"

#include <QString>

namespace win32 {

// An empty text restores the default folder.
void SetRegistryFolderForTest(const QString& folder);
// -1 restores the machine's own architecture.
void SetNativeProcessorArchitectureForTest(int architecture);

} // namespace win32
