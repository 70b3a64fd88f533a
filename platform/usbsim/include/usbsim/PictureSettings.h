#pragma once
// What a camera's settings do to its picture, in the terms the picture renderer works with. A camera
// derives these from its rotation (3010), properties (3016..3052), mirror register (private type 4),
// best view (private type 18, a closer crop) and on-screen text (3100); every field at its neutral
// value leaves the picture as the bare scene.
#include "usbsim/UsbSimExport.h"
#include <cstdint>

#include "usbsim/Types.h"

namespace usbsim {

// Codes of command 3010, as the preview area cycles through them.
enum RotationCode : int32_t
{
    RotateNone = 0,
    RotateClockwise = 1,        // 90 degrees clockwise
    RotateHalfTurn = 2,         // 180 degrees: both flips at once
    RotateCounterClockwise = -1 // 90 degrees counter-clockwise
};

// Values of private type 4, as the camera-control page offers them.
enum MirrorMode : int32_t
{
    MirrorOff = 0,
    MirrorHorizontal = 1, // left and right swapped
    MirrorVertical = 2,   // upside down
    MirrorCentre = 3      // both
};

struct USBSIM_API PictureSettings
{
    // Geometry, applied to the scene in this order: zoom (a crop), then rotation, then mirroring.
    int32_t rotation = RotateNone;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    double zoom = 1.0;  // 1 = the whole scene, 4 = a quarter of its width and height
    double panX = 0.0;  // -1..1: where the crop sits across the room the zoom leaves (1 = right edge)
    double tiltY = 0.0; // -1..1: likewise upward (1 = top edge)

    // Colour, per pixel: gain and white balance (sensor), brightness, contrast, saturation.
    double gain = 1.0;     // exposure and low light
    double redGain = 1.0;  // white-balance cast
    double blueGain = 1.0; //
    int brightness = 0;    // offset in 8-bit levels
    double contrast = 1.0; // around mid grey
    double saturation = 1.0;
    double sharpness = 0.0; // < 0 softer (down to -1, a 3x3 blur), > 0 sharper

    // Drawn last, upright, over the processed picture.
    OsdState osd;

    bool geometryNeutral() const;
    bool colourNeutral() const;
    bool osdShown() const;
    // Every field neutral: the camera sends its bare scene.
    bool isDefault() const { return geometryNeutral() && colourNeutral() && sharpness == 0.0 && !osdShown(); }
};

// Same settings: the same scene gives the same picture.
USBSIM_API bool operator==(const PictureSettings& a, const PictureSettings& b);
inline bool operator!=(const PictureSettings& a, const PictureSettings& b)
{
    return !(a == b);
}

} // namespace usbsim
