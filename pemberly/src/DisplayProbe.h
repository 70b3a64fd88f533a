#pragma once
// Whether a display server answers, asked within a deadline. The libraries Qt's platforms connect
// through (xcb_connect, the Wayland client's first round trip) wait for the server's first answer
// without any bound: a server that accepts the connection and then says nothing (stopped, hung,
// or something else listening on its socket) would hold our caller for ever. These probes speak
// just enough of each protocol to see an answer come, on a connection of their own.
#include <QByteArray>

#include <chrono>

namespace pemberly {

using Deadline = std::chrono::steady_clock::time_point;

// How long a display server may take to show it is there while it does nothing at all...
constexpr std::chrono::milliseconds kAnswerTimeout{1000};
// ...and while a local server, or a process it started, keeps working (ServerActivity.h): each
// further kAnswerTimeout it worked through earns it another, up to this.
constexpr std::chrono::seconds kBusyAnswerLimit{10};

enum class Probe
{
    Unreachable, // no server to connect to (no socket, refused, no address)
    Answers,     // the server sent something back
    Closed,      // the server took the connection and closed it unanswered
    Silent,      // connected, or still waiting to be, and no answer in time
};

// Both probes take the end of the first kAnswerTimeout as deadline.

// The X server that libxcb reaches for this DISPLAY value ("[protocol/][host]:display[.screen]"),
// through the same sockets in the same order. It is sent a connection setup of protocol version 0,
// which every X server refuses at once: the probe never becomes a client, so it neither needs the
// user's authorisation nor counts among the clients whose leaving resets a bare server.
Probe probeXServer(const QByteArray& display, Deadline deadline);

// The Wayland compositor on the socket at path: asked for a wl_display.sync, it must send events
// back.
Probe probeCompositor(const QByteArray& path, Deadline deadline);

} // namespace pemberly
