#pragma once
// The soft shadow of the floating windows (dialogs, message bar, notification) lies in the clear
// margins of a translucent window. Only a compositing manager shows what lies under clear pixels; on
// an X server without one they come out solid black, a band around the window. So the shadow is
// drawn only where a compositor runs; elsewhere the window is cut to its panel and has plain edges.
// Every shadowed window goes through here. GUI thread only.
#include "quillet/QuilletExport.h"
#include <QPainterPath>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace quillet {

// The decision: on X (platform "xcb") as the compositing manager says; platforms that always compose
// their windows (Wayland, Windows, macOS) show shadows; the frame-buffer, VNC and off-screen ones,
// which draw clear pixels as they are, do not.
QUILLET_API bool ShadowsWanted(const QString& platform, bool compositorRunning);
// The decision for the running application, asked afresh each time (a compositor may come and go).
QUILLET_API bool WindowShadowsShown();

// Keeps the window right whenever it is shown or resized: with shadows, the whole window; without,
// a mask of the panel, the window less `spread` pixels on each side, with corners of `radius`.
QUILLET_API void FitShadowedWindow(QWidget* window, int spread, int radius);
// The same for a translucent window of another shape (a balloon with its pointer): without shadows
// the window is cut to the outline its painting fills, for the window's size.
QUILLET_API void FitTranslucentWindow(QWidget* window, std::function<QPainterPath(const QSize&)> outline);

} // namespace quillet
