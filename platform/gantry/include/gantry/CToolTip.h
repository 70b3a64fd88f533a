#pragma once
// Tool tip of the shared GUI, as the sign-in pages use it: a note beside the field it explains.
//
// The caller names the field's left edge, half-way down. The note stands left of that point,
// vertically centred on it, with a small arrow pointing at the field, so it covers neither the field
// nor the controls below it (the sign-in pages have their free space on that side). Where the
// screen has no room there, or the note would cover a field or button of the window, it stands
// right of the field instead, then above it: wherever the window stands, it covers no control.
//
// The note stays until the user acts: a key press, a click anywhere, a wheel turn, or the window it
// stands over moving, hiding or losing activation. It never takes input: clicks go through to what
// lies under it, and it never takes the focus. GUI thread only.
#include "gantry/GantryExport.h"
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace gantry {

class GANTRY_API CToolTip
{
public:
    // An empty text hides the tip. widget, when given, is the field the tip explains; otherwise the
    // field is the widget at the anchor point.
    static void ShowText(const QPoint& globalPos, const QString& text, QWidget* widget = nullptr);
    static void HideText();
    // The text of the tip on screen; empty while none is shown.
    static QString Text();
    // Where the tip on screen stands, in global coordinates; null while none is shown.
    static QRect Geometry();
};

} // namespace gantry
