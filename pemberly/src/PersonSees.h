#pragma once
// Whether a person would see a dialog on a Qt platform. A modal dialog on a platform nobody looks
// at (offscreen, minimal) would hold the caller for ever: no dialog there. Nor on vnc: its server
// takes any viewer on the network without a password, which need not be the person at the caller.
#include <QByteArray>

namespace pemberly {

// True when a window on the named platform reaches the person in front of the caller: a display
// server, a compositor or a screen device. Not offscreen, minimal, vnc or a platform this list does
// not know. The tests' copy also takes offscreen, on which the tests answer the dialog themselves.
bool PersonSees(const QByteArray& platform);

// Whether a QT_QPA_PLATFORM list ("name:options;name...") names vnc anywhere: Qt would open its
// server to the network where the platforms before it do not start.
bool ListensForViewers(const QByteArray& platforms);

} // namespace pemberly
