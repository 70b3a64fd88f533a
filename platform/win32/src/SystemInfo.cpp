/*
 * Reports the processor architecture as one of the ProcessorArchitecture constants: a test
 * override when one is set, otherwise a mapping of the machine name from uname, with Unknown when
 * uname fails or the name matches nothing.
 */
#include "win32/SystemInfo.h"

#include <sys/utsname.h>

#include <cstring>

#include "Win32Overrides.h"

namespace win32 {

int NativeProcessorArchitecture()
{
    // Any non-negative override wins; -1 means none.
    const int chosen = detail::ArchitectureOverride();
    if (chosen >= 0) {
        return chosen;
    }
    struct utsname name;
    if (uname(&name) != 0) {
        return ProcessorArchitectureUnknown;
    }
    const char* m = name.machine;
    if (std::strcmp(m, "x86_64") == 0) {
        return ProcessorArchitectureAmd64;
    }
    if (std::strcmp(m, "aarch64") == 0 || std::strcmp(m, "arm64") == 0) {
        return ProcessorArchitectureArm64;
    }
    if (std::strcmp(m, "ia64") == 0) {
        return ProcessorArchitectureIa64;
    }
    // Tested after "arm64" so that name stays Arm64; names like "armv7l" land here.
    if (std::strncmp(m, "arm", 3) == 0) {
        return ProcessorArchitectureArm;
    }
    // Matches names such as "i386" or "i686": an 'i', any one character, then exactly "86".
    if (m[0] == 'i' && std::strcmp(m + 2, "86") == 0) {
        return ProcessorArchitectureIntel;
    }
    return ProcessorArchitectureUnknown;
}

} // namespace win32
