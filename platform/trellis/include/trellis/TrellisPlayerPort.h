#pragma once
// Pictures laid over a running preview, addressed by the player port that USB_GetPlayerPort gave.
#include <QImage>
#include <QRectF>

namespace trellis {

// Lays `picture` over the preview of `port`, inside `area` given in fractions of the preview
// (0..1 on both axes), with `opacity` 0..1. A null picture removes the overlay. False when no
// running preview has that port.
bool SetPortOverlay(int port, const QImage& picture, const QRectF& area, double opacity);

} // namespace trellis
