#pragma once
// What the camera's AI functions do to its picture. Best view frames the people in the room: the
// test scene has no people, so the camera frames its middle, as it would a group sitting there.
#include <cstdint>

#include "usbsim/PictureSettings.h"

namespace usbsim {

// The zoom best view frames the scene with.
constexpr double kBestViewZoom = 1.5;

// Adds the framing of best view (private type 18; on when supported and 1) to the settings: the
// crop closes in to kBestViewZoom unless the zoom already came closer.
void ApplyAiFraming(PictureSettings& settings, bool bestViewSupported, int32_t bestView);

} // namespace usbsim
