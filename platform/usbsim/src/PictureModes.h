#pragma once
// Picture modes of a simulated camera (private type 2): each mode sets the camera's brightness,
// contrast, saturation and sharpness to its own values, as a real camera's presets do.
#include <cstdint>
#include <vector>

#include "usbsim/Types.h"

namespace usbsim {

// Sets the four picture properties of mode 0 (standard: the defaults), 1 (vivid), 2 (soft) or 3
// (backlight) in props, in manual mode and within each property's range. Other modes change nothing.
void ApplyPictureMode(int32_t mode, std::vector<Property>& props, const std::vector<Property>& defaults);

} // namespace usbsim
