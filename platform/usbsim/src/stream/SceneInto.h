#pragma once
// The scene of RenderTestPattern drawn into a picture the caller keeps between frames: when it already
// has the size and no other holder, its pixels are reused instead of new ones made for every frame.
#include <QImage>
#include <QString>

#include "usbsim/UsbStream.h"

namespace usbsim {

// False (and *target null) for a size RenderTestPattern refuses.
bool RenderTestPatternInto(QImage* target, const QString& cameraName, const VideoMode& format,
                           int64_t runningMs, uint32_t frameIndex, const QSize& size = QSize());

} // namespace usbsim
