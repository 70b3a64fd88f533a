#pragma once
// The records the preview area hands to the camera SDK for a tile.
#include <cstdint>

#include "trellis/TrellisSdk.h"

namespace camwise {

// The preview request: size, preview type, the tile's native window, the camera's channel byte;
// everything else zero.
UsbPreviewParam makePreviewParam(uint32_t previewType, uintptr_t window, uint8_t channel);

// The rotation value (command 3010) of a press of a tile's rotate button: presses 0, 1, 2 give 1, 2, 0;
// any other press -1.
int32_t rotationOfPress(int press);

// The 3010 record of a press: the value, the rest zero.
UsbRotateParam makeRotateParam(int press);

} // namespace camwise
