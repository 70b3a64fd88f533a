#pragma once
// Whether a person would see a dialog on a Qt platform. A modal dialog on a platform nobody looks
// at (offscreen, minimal) would hold the caller for ever: no dialog there.
#include <QByteArray>

namespace pemberly {

// True when a window on the named platform reaches a person: a display server, a compositor, a
// screen device or a VNC viewer. Not offscreen, minimal or a platform this list does not know. The
// tests' copy also takes offscreen, on which the tests answer the dialog themselves.
bool PersonSees(const QByteArray& platform);

} // namespace pemberly
