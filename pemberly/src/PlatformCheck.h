#pragma once
// Whether a QApplication created now would find a platform that starts. Qt ends the whole process
// when none does (no display answering, a platform plug-in that is not there), and the process is
// our caller's: so the exports ask first, before any application object exists, and show no
// dialog when the answer is no.
#include <QByteArray>
#include <QList>

namespace pemberly {

// The platform names Qt would try, in order: QT_QPA_PLATFORM with its ';' fallbacks, else the
// session's platform and this Qt's default, lower-cased and without their ':' arguments.
QList<QByteArray> PlatformCandidates();

// True when one of the candidates can start: its plug-in is found and loads, and for "xcb" an X
// server accepts a connection, for the Wayland platforms a compositor's socket answers. Other
// platforms (offscreen, minimal, vnc, linuxfb, the EGL ones) count as startable once they load.
bool PlatformCanStart();

} // namespace pemberly
