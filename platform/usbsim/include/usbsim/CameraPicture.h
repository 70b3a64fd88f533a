#pragma once
// The picture a camera sends: its test scene with the camera's settings applied. Every channel
// (preview, capture, stream callbacks, the SDK's recording) draws its frames through here, so a
// setting shows the same way wherever the picture goes.
#include "usbsim/UsbSimExport.h"
#include <QImage>
#include <QRect>
#include <QString>

#include "usbsim/PictureSettings.h"

namespace usbsim {

// The scene of RenderTestPattern, zoomed, rotated and mirrored, with the colour settings and the
// on-screen text applied. With default settings it is exactly RenderTestPattern's picture (the same
// bytes, at the same cost). `size` as there: empty gives the format's size.
USBSIM_API QImage RenderCameraPicture(const QString& cameraName, const VideoMode& format, int64_t runningMs,
                                      uint32_t frameIndex, const PictureSettings& settings,
                                      const QSize& size = QSize());

// The colour and sharpness settings alone, on an RGB32 picture in place.
USBSIM_API void ApplyColourSettings(QImage* picture, const PictureSettings& settings);

// The on-screen text: each line with text of an enabled record, at its position in the record's
// plane scaled to the picture, upright, in the camera's one font and colour. Needs a
// QGuiApplication for its font, like the scene's own text; without one nothing is drawn.
USBSIM_API void DrawOnScreenText(QImage* picture, const OsdState& osd);
// The camera's text colour, kept out of the scene's colours so the text can be told apart.
USBSIM_API QRgb OnScreenTextColor();
// Where a line's text starts in a picture of that size (its top-left corner), and the pixel height
// of the camera's font there.
USBSIM_API QPoint OnScreenTextOrigin(const OsdState& osd, const OsdLine& line, const QSize& picture);
USBSIM_API int OnScreenTextPixelSize(const QSize& picture);

} // namespace usbsim
