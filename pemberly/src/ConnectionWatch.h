#pragma once
// A bound on Qt's own connection to the X server. libxcb's xcb_connect waits for the server's setup
// reply without any time limit, and so would the caller: a server can answer the library's check
// well and then leave Qt's connection unanswered, or answer it in part. While the application is
// being created, a thread of ours waits for it until a deadline; then it shuts down (never closes:
// the descriptors stay Qt's) the sockets opened since the watch began whose peer is the display's
// address and that still wait for the rest of the server's setup reply, and libxcb's connect fails:
// Qt goes on to its next platform. A connection that the server has set up is left alone: once set
// up, Xlib ends the process when the connection breaks.
//
// A connection counts as still waiting while the client has sent nothing past its setup request (a
// client with its setup reply sends requests at once) and holds nothing unread (libxcb takes all of
// a reply it waits for). Over TCP the kernel counts what the client sent, and a reply in part or
// none is cut once the server has sent nothing for kQuietTime: a whole reply just taken would have
// the client's requests follow within it. While a connection that sent only its setup request has
// heard from the server lately, the watch looks again after the deadline. Over a Unix socket the
// kernel shows only what the server has not read yet: a connection counts as waiting when that is
// just the setup request. So a server on a Unix socket that reads the request (as an X server does)
// and then does not finish its reply is not cut, nor is one that sent 32 bytes or more of a Success
// before the request came, on which libxcb never sends it. A watch is over, and its thread joined,
// once finish() returns.
#include "DisplayProbe.h"

#include <QByteArray>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/types.h>

namespace pemberly {

// However little of the check's time is left, Qt is given this long to connect.
constexpr std::chrono::seconds kConnectFloor{3};
// A TCP connection that has part of its setup reply waits for the rest once the server has sent
// nothing for this long.
constexpr std::chrono::milliseconds kQuietTime{200};

// kConnectFloor and kQuietTime; the tests' copy takes others from the tests (PemberlyTestControl.h).
std::chrono::milliseconds connectFloor();
std::chrono::milliseconds quietTime();

class ConnectionWatch
{
public:
    // peer: the display's address, as getpeername gives it for a connection of the check's; empty
    // for none to watch. setupSize: the bytes of the connection setup request that libxcb sends
    // (as the check's own). deadline: when to cut them; never sooner than connectFloor() from now.
    ConnectionWatch(const QByteArray& peer, int setupSize, Deadline deadline);
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;
    ~ConnectionWatch() { finish(); }

    // Ends the watch. True when the deadline came first and a connection to the display was cut.
    bool finish();

private:
    // The cuts of one look, and whether a connection still waits but heard from its server lately.
    struct Look
    {
        int cut = 0;
        bool settling = false;
    };

    void watch(Deadline deadline);
    Look cutNewConnections() const;

    QByteArray m_peer;
    int m_setupSize;
    std::map<int, ino_t> m_before; // the open descriptors when the watch began, by inode
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_over = false;
    int m_cut = 0;
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace pemberly
