#pragma once
// Which platform a QApplication created now would start on, and whether a person would see a dialog
// there. Qt ends the whole process when no platform starts (no display answering, a platform plug-in
// that is not there, an EGL or frame-buffer platform without its device), and the process is our
// caller's: so the exports ask first, before any application object exists. And a modal dialog on a
// platform nobody looks at (offscreen, minimal) would hold the caller for ever: no dialog there either.
#include "DisplayProbe.h"

#include <QByteArray>
#include <QList>

namespace pemberly {

// The platform entries Qt would try, in order: QT_QPA_PLATFORM with its ';' fallbacks, else the
// session's platform and this Qt's default; each as given, with its ':' arguments.
QList<QByteArray> PlatformCandidates();

// An entry's platform name: lower-cased, without its arguments.
QByteArray PlatformName(const QByteArray& entry);

// The entry of the platform Qt would start on (as PlatformCandidates gives it), empty when it would
// start none and end the process or wait for ever. Qt takes the candidates in order and goes on to
// the next when a plug-in is not found or does not load, when xcb finds no X server and when
// Wayland finds no compositor; the EGL and frame-buffer platforms (eglfs, minimalegl, linuxfb) end
// the process once loaded when their device is missing, and xcb and Wayland wait for ever on a
// server that takes the connection and never answers or on something else that listens on its
// socket (see DisplayProbe.h), so the later candidates are never reached. Others (offscreen,
// minimal, vnc) start once loaded. The whole check ends within busyAnswerLimit() of its start;
// each display server gets kAnswerTimeout to answer, more while it works. The X connection that
// found xcb's server stays open in held (see HeldDisplay).
// limit: the end of the whole check; by default busyAnswerLimit() from now.
class HeldDisplay;
QByteArray PlatformThatStarts(HeldDisplay& held, Deadline limit);
QByteArray PlatformThatStarts(HeldDisplay& held);

// A platform that starts wherever its plug-in loads and shows nobody anything, to follow the chosen
// one in the list Qt is given: when the chosen one fails after all (a server that answered the check
// and then refuses Qt's own connection), Qt takes this one in its place instead of ending the
// process, and the caller is told there is no display. Empty when none loads.
QByteArray FallbackPlatform(const QByteArray& platform);

// The check's own connection to the X server, held until Qt has made its own: an X server without
// another client (an Xvfb without -noreset) resets itself when its last client leaves, and drops a
// connection made while it does, on which Qt would end the process. Closed by release() or at the
// end of its scope.
class HeldDisplay
{
public:
    HeldDisplay() = default;
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;
    ~HeldDisplay() { release(); }

    // Connects to DISPLAY as an X client once the server has shown it answers as an X server
    // (DisplayProbe.h), with the user's authorisation, every wait within limit. Answers: the server
    // accepted us with a well-formed reply and the connection is held; Silent: it took a connection
    // and did not answer in time, where Qt's own connection would wait for ever; Foreign: what
    // answered is no X server, or its reply does not hold together; otherwise no server accepted us.
    Probe connect(Deadline limit);
    void release();
    // The X server's address as getpeername gives it; empty when no connection is held.
    QByteArray peer() const;
    // The bytes of the connection setup request the held connection was made with: libxcb sends
    // as many to the same server. 0 when none is held.
    int setupSize() const { return m_fd >= 0 ? m_setupSize : 0; }

private:
    Probe open(const QByteArray& display, Deadline limit);

    int m_fd = -1;
    int m_setupSize = 0;
};

// True when a window on the named platform reaches a person: a display server, a compositor, a
// screen device or a VNC viewer. Not offscreen, minimal or a platform this list does not know. The
// tests' copy also takes offscreen, on which the tests answer the dialog themselves.
bool PersonSees(const QByteArray& platform);

} // namespace pemberly
