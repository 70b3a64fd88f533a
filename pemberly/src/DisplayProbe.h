#pragma once
// Whether a display server answers, asked within a deadline. The libraries Qt's platforms connect
// through (xcb_connect, the Wayland client's first round trip) wait for the server's first answer
// without any bound: a server that accepts the connection and then says nothing (stopped, hung,
// or something else listening on its socket) would hold our caller for ever. These probes speak
// just enough of each protocol to see an answer come, on a connection of their own, and judge
// whether it is the answer of such a server: a program of another protocol on the socket (one
// that greets each connection with a line of text, say) is no display server, and the libraries
// would wait for ever on the rest of the answer its bytes seem to announce.
#include "ServerActivity.h"

#include <QByteArray>

#include <sys/types.h>

#include <chrono>

namespace pemberly {

using Deadline = std::chrono::steady_clock::time_point;

// How long a display server may take to show it is there while it does nothing at all...
constexpr std::chrono::milliseconds kAnswerTimeout{1000};
// ...and while a local server, or a process it started, keeps working (ServerActivity.h): each
// further kAnswerTimeout it worked through earns it another. The whole check of a display, every
// wait of it, ends within this from its start: the only bound for a server that works for ever and
// never answers, and for one that answers late once and then goes silent.
constexpr std::chrono::seconds kBusyAnswerLimit{10};

// kBusyAnswerLimit; the tests' copy takes a shorter one from the tests (PemberlyTestControl.h).
std::chrono::milliseconds busyAnswerLimit();

// The bounds of a wait for a server: the first deadline, for a server that does nothing, and the
// limit that a server at work may extend it to, never further.
struct Bounds
{
    Deadline first;
    Deadline limit;
};
// kAnswerTimeout from now, within limit.
Bounds boundsWithin(Deadline limit);

enum class Probe
{
    Unreachable, // no server to connect to (no socket, refused, no address)
    Answers,     // the server answered as a display server of the kind asked
    Closed,      // the server took the connection and closed it unanswered (or, after a setup, refused us)
    Silent,      // connected, or still waiting to be, and no (whole) answer in time
    Foreign,     // something answered that is no such display server (another protocol)
};

// The probes connect within bounds.first and wait for the answer within bounds.

// The X server that libxcb reaches for this DISPLAY value ("[protocol/][host]:display[.screen]"),
// through the same sockets in the same order. It is sent a connection setup of protocol version 0,
// which every X server refuses at once: the probe never becomes a client, so it neither needs the
// user's authorisation nor counts among the clients whose leaving resets a bare server. Answers
// only for a whole, well-formed connection setup reply of protocol version 11 (XSetupReply.h),
// whatever its status; the bytes of anything else are judged as they come, so that a program of
// another protocol is found out at its first bytes.
Probe probeXServer(const QByteArray& display, const Bounds& bounds);

// A connection of one's own to the X server that probeXServer asks, made within the deadline;
// nothing is sent on it. Connected: reached is Answers, fd is the caller's to close, and display is
// the display's number (an X server's authorisations are filed under it). Otherwise reached is
// Unreachable or Silent, and fd -1.
struct XSocket
{
    Probe reached = Probe::Unreachable;
    int fd = -1;
    int display = -1;
};
XSocket connectXServer(const QByteArray& display, Deadline deadline);

// Makes the connected socket fd (still the caller's) an X client: sends a connection setup for
// protocol 11.0 with the authorisation given (name and data, both empty for none) and reads the
// server's whole reply within bounds. Answers: a well-formed Success, the server took us; Closed:
// a well-formed refusal (Failed, or Authenticate, which we do not go on with), or the connection
// closed first; Foreign: a malformed reply; Silent: no whole reply in time.
Probe setUpXClient(int fd, const QByteArray& authName, const QByteArray& authData, const Bounds& bounds);

// The Wayland compositor on the socket at path: asked for a wl_display.sync, it must send events
// back. Answers only when the first event comes from one of the two objects that exist then: the
// callback's done (object 2), or the display's error or delete_id (object 1).
Probe probeCompositor(const QByteArray& path, const Bounds& bounds);

// The bound on one wait for a server's answer on the connected socket fd: until bounds.first; then,
// while the server is local and it or a process it started worked meanwhile, kAnswerTimeout more
// at a time, up to bounds.limit.
class AnswerBound
{
public:
    AnswerBound(int fd, const Bounds& bounds);

    Deadline deadline() const { return m_deadline; }
    // Once the deadline has come: true, with a later deadline, when the server worked since the
    // last one and the limit is not reached yet; false when the wait is over.
    bool extend();

private:
    pid_t m_server;
    Activity m_before;
    Deadline m_deadline;
    Deadline m_limit;
};

} // namespace pemberly
