#pragma once
// What the player library does to a running preview, addressed by the player port that
// USB_GetPlayerPort gave: a picture laid over it, and a hook that processes each of its frames.
//
// Order for every frame of a preview: the camera's picture, then the port's frame hook, then the
// overlay, then the window.
#include <QImage>
#include <QRectF>

#include <functional>

#include "trellis/TrellisSdk.h"

namespace trellis {

// Lays `picture` over the preview of `port`, inside `area` given in fractions of the preview
// (0..1 on both axes), with `opacity` 0..1. A null picture removes the overlay. False when no
// running preview has that port.
[[nodiscard]] TRELLIS_API bool SetPortOverlay(int port, const QImage& picture, const QRectF& area,
                                              double opacity);

// Called on the preview's stream thread with each frame (RGB32, at the size it will be shown) before
// it is shown; it may change the pixels in place or replace the picture. A picture it leaves null is
// not shown. It must not wait for the thread that sets or removes hooks.
using PortFrameHook = std::function<void(int port, QImage& frame)>;

// Sets the frame hook of `port`; an empty hook removes it. When this returns, the previous hook is not
// running and is never called again (called from inside the hook itself, it only takes effect from
// the next frame). False when no running preview has that port.
[[nodiscard]] TRELLIS_API bool SetPortFrameHook(int port, PortFrameHook hook);

} // namespace trellis
