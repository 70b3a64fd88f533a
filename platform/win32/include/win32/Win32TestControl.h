#pragma once
// Test seam of win32: a registry folder of the test's own and a chosen processor architecture.
#include "keelson/TestControl.h"
#include "win32/Win32Export.h"

#include <QString>

namespace win32 {

// An empty text restores the default folder.
WIN32_API void SetRegistryFolderForTest(const QString& folder);
// -1 restores the machine's own architecture.
WIN32_API void SetNativeProcessorArchitectureForTest(int architecture);

} // namespace win32
