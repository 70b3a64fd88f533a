/*
 * Maps a picture-mode number to fixed offsets from each property's default for brightness,
 * contrast, saturation and sharpness, and writes the clamped results into the property list.
 */
#include "PictureModes.h"

#include <algorithm>

namespace usbsim {

namespace {

struct ModeOffsets
{
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
};

// Offsets from the defaults, by mode.
constexpr ModeOffsets kModes[] = {
    {0, 0, 0, 0},      // standard
    {0, 10, 20, 3},    // vivid
    {0, -10, -10, -4}, // soft
    {20, -5, 0, 0},    // backlight
};

// Skips an index past the end of either list, and any property whose mode is 0. Otherwise the
// value becomes the default plus the offset, clamped to [min, max]: a default of 50, offset 20 and
// max 60 gives 60.
void Set(std::vector<Property>& props, const std::vector<Property>& defaults, int index, int32_t offset)
{
    if (index >= static_cast<int>(props.size()) || index >= static_cast<int>(defaults.size()) ||
        props[index].mode == 0) {
        return;
    }
    Property& p = props[index];
    p.value = std::max(p.min, std::min(p.max, defaults[index].def + offset));
    p.valueMode = 2;
}

} // namespace

void ApplyPictureMode(int32_t mode, std::vector<Property>& props, const std::vector<Property>& defaults)
{
    // The mode indexes kModes directly, so only 0 to 3 are accepted.
    if (mode < 0 || mode >= static_cast<int32_t>(sizeof(kModes) / sizeof(kModes[0]))) {
        return;
    }
    const ModeOffsets& m = kModes[mode];
    Set(props, defaults, PropBrightness, m.brightness);
    Set(props, defaults, PropContrast, m.contrast);
    Set(props, defaults, PropSaturation, m.saturation);
    Set(props, defaults, PropSharpness, m.sharpness);
}

} // namespace usbsim
