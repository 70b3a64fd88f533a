#pragma once
// GetNativeSystemInfo's processor architecture for the machine this runs on.
#include "win32/Win32Export.h"

namespace win32 {

enum ProcessorArchitecture
{
    ProcessorArchitectureIntel = 0,
    ProcessorArchitectureArm = 5,
    ProcessorArchitectureIa64 = 6,
    ProcessorArchitectureAmd64 = 9,
    ProcessorArchitectureArm64 = 12,
    ProcessorArchitectureUnknown = 0xFFFF,
};

// From the kernel's machine name (uname): x86_64 gives Amd64, i386 to i686 Intel, and so on.
WIN32_API int NativeProcessorArchitecture();

} // namespace win32
