#pragma once
// Test seam of the audio library's real back end: puts a scripted ALSA device in place of the
// machine's, as if the process ran on the real world. Tests only (keelson/TestControl.h).
#include "murmel/MurmelExport.h"

namespace alsaio {
class Access;
}

namespace murmel {
namespace test {

// Null returns to the process's own world. The device must outlive its use.
MURMEL_API void UseAlsa(alsaio::Access* access);

} // namespace test
} // namespace murmel
