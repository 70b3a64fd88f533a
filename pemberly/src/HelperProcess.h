#pragma once
// The device dialog in a process of its own, for a caller without a QApplication. Qt's platforms
// speak to the display server through libraries (libxcb, Xlib, the Wayland client) that trust the
// server: one that never answers holds them for ever, and one that closes or garbles a connection
// has Xlib end the process. In a helper program (HelperMain.cpp) that is the helper's process, never
// the caller's: the caller only reads the helper's pipe (HelperProtocol.h), on its own thread.
//
// The helper is the program beside the library's own file (found when the library is loaded),
// started with nothing of the caller's but its environment: descriptors 0 and 1 on /dev/null, 2 a
// pipe whose bytes reach the caller's log bounded and escaped (HelperLog.h), every signal at its
// default and none blocked. It ends with its caller at every stage (HelperMain.cpp). The call
// waits at most shownBound() for the helper to say its dialog is on the screen (a display that has
// shown nothing by then has the helper ended, and there is no dialog), then for the dialog to be
// closed, without a bound: the person decides. A helper that ends, or closes its pipe, before
// answering gives no answer at once. The helper is ended and reaped by its own pid before the call
// returns; a caller that reaps every child, or ignores SIGCHLD, takes its exit status from us, and
// the answer still comes from the pipe.
#include "TestableTime.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace pemberly {

// How long a display may take to show the dialog, from the helper's start. A working X server shows
// it within a second on an idle machine and took up to 13 s with four busy loops per core at a load
// of 20 (scripts/pemberly-load.sh).
constexpr std::chrono::seconds kShownBound{30};

// kShownBound; the tests' copy takes a shorter one from the tests (PemberlyTestControl.h).
std::chrono::milliseconds shownBound();

// The helper program's path, fixed when this library was loaded: kProgram in the folder of the
// library's file (symbolic links resolved), absolute; empty when that folder was not known.
QByteArray HelperPath();

// Shows the dialog of the kind (DeviceKind) in the helper and waits for it to be closed. The chosen
// device's name (empty: none chosen), or nothing when no dialog was shown or it gave no answer; the
// log says why.
std::optional<QString> ShowInHelper(int kind);

} // namespace pemberly
