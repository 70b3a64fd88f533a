#pragma once
// Test seam of the camera SDK's microphones on the machine's own devices: a scripted ALSA in place of
// libasound. Tests only (keelson/TestControl.h).
#include "keelson/TestControl.h"
#include "trellis/TrellisSdk.h"

namespace alsaio {
class Access;
}

namespace trellis {
namespace test {

// From now on the SDK lists the USB capture cards of `access` as microphones (when it serves the
// machine's own devices: TrellisV4l2TestControl.h). Null: back to the process's device world. Either
// way every microphone login is forgotten. The access must outlive its use.
TRELLIS_API void UseAlsa(alsaio::Access* access);

} // namespace test
} // namespace trellis
