#pragma once
// What the platform units share: their times, the paths to a working server, the stub servers of
// their rows, and what the machine offers (PlatformsTest.h).
#include "DisplayServers.h"
#include "RealServers.h"
#include "XSetupReplies.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace platformstest {

using displayservers::StubServer;
using displayservers::xSuccessReply;

// The bound on a display that shows nothing, for the rows whose server never lets the dialog show:
// long enough for the helper to reach the server on a loaded machine, short enough for the test.
constexpr int kShortBoundMs = 3000;
// What a call may take past its bound: the helper's end and reaping, on a loaded machine.
constexpr int kSlackMs = 7000;
// A call that returns "at once" does not wait out the product's bound (30 s), on a loaded machine too.
constexpr int kAtOnceMs = 15000;
// How long the caller may run at all before the test ends it: a call that waits for ever.
constexpr int kCallerLimitMs = 120000;

enum Path
{
    Direct,
    Proxied,  // through a link that holds each setup reply 2 s
    Stopping, // the server stopped while the helper connects, for 5 s
    // Bare, and resetting as the helper connects: its last client left while it was stopped, and it
    // goes on once the helper's connection waits.
    Resetting,
};

// What a row's stub server is, when it has one.
enum Stub
{
    NoStub,
    XNever,             // takes connections and never answers
    XDrop,              // closes each connection at once
    XRefuses,           // refuses each client
    XGreeter,           // a program of another protocol greets each connection
    XOtherVersion,      // a Success of protocol 12
    XGarbage,           // a plausible header, then garbage
    XZeros,             // the largest length, all zeros
    XOverrun,           // a refusal whose reason overruns its reply
    XSuccessClose,      // a Success once the request came, then the connection closed
    XSuccessGarbage,    // a Success, then garbage for the client's first requests
    XSuccessSilent,     // a Success, then nothing
    XHalf,              // half a Success once the request came (left unread), then nothing
    XHalfTcp,           // over TCP, half a Success once the request was read, then nothing
    XNeverTcp,          // over TCP, never answers
    XSuccessCloseTcp,   // over TCP, a Success, then the connection closed
    WaylandNever,       // a compositor's socket that never answers
    WaylandGreeter,     // a program of another protocol on it
    WaylandAnswersOnce, // answers the client's first sync, then nothing
    WaylandDrop,        // closes each connection at once
};

inline std::unique_ptr<StubServer> stubFor(Stub stub)
{
    using displayservers::xHeaderThenGarbage;
    const QByteArray success = xSuccessReply();
    switch (stub) {
    case NoStub:
        return nullptr;
    case XNever:
    case XNeverTcp:
    case WaylandNever:
        return std::make_unique<StubServer>(StubServer::Never);
    case XDrop:
    case WaylandDrop:
        return std::make_unique<StubServer>(StubServer::Drop);
    case XRefuses:
        return std::make_unique<StubServer>(StubServer::XRefusal);
    case XGreeter:
    case WaylandGreeter:
        return std::make_unique<StubServer>(StubServer::Greeting);
    case XOtherVersion:
        return std::make_unique<StubServer>(StubServer::OtherXVersion);
    case XGarbage:
        return std::make_unique<StubServer>(xHeaderThenGarbage());
    case XZeros:
        return std::make_unique<StubServer>(displayservers::xLargestZeros());
    case XOverrun:
        return std::make_unique<StubServer>(displayservers::xOverrunReason());
    case XSuccessClose:
    case XSuccessCloseTcp:
        return std::make_unique<StubServer>(StubServer::AfterSetupThenClose, success);
    case XSuccessGarbage:
        return std::make_unique<StubServer>(StubServer::AfterSetup,
                                            success + xHeaderThenGarbage().repeated(64));
    case XSuccessSilent:
        return std::make_unique<StubServer>(StubServer::AfterSetup, success);
    case XHalf:
        return std::make_unique<StubServer>(StubServer::OnRequest, success.left(success.size() / 2));
    case XHalfTcp:
        return std::make_unique<StubServer>(StubServer::AfterSetup, success.left(success.size() / 2));
    case WaylandAnswersOnce:
        return std::make_unique<StubServer>(StubServer::WaylandAnswer);
    }
    return nullptr;
}

inline bool isWayland(Stub stub)
{
    return stub >= WaylandNever;
}

inline bool overTcp(Stub stub)
{
    return stub == XHalfTcp || stub == XNeverTcp || stub == XSuccessCloseTcp;
}

// An X display number that nothing serves, held for the row. Its abstract socket and its TCP port (a
// client tries localhost:6000+n once the local socket fails) are bound and never listened on, so a
// client is refused at once, as where nothing is bound, and no server of another test running beside
// this one takes the number.
class VacantDisplay
{
public:
    VacantDisplay()
    {
        for (int n = 7300; n < 7400 && m_display.isEmpty(); ++n) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            if (QFile::exists(QString::fromLatin1(path)))
                continue;
            const QByteArray local = displayservers::unixAddress(path, true);
            m_local = bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            reinterpret_cast<const sockaddr*>(local.constData()), socklen_t(local.size()));
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(uint16_t(6000 + n));
            any.sin_addr.s_addr = htonl(INADDR_ANY);
            m_tcp = m_local >= 0 ? bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                                         reinterpret_cast<const sockaddr*>(&any), sizeof any)
                                 : -1;
            if (m_tcp >= 0)
                m_display = QStringLiteral(":%1").arg(n);
            else
                release();
        }
    }
    ~VacantDisplay() { release(); }
    VacantDisplay(const VacantDisplay&) = delete;
    VacantDisplay& operator=(const VacantDisplay&) = delete;

    // ":n"; empty when every number tried is taken.
    QString display() const { return m_display; }

private:
    static int bound(int fd, const sockaddr* address, socklen_t length)
    {
        if (fd >= 0 && ::bind(fd, address, length) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    void release()
    {
        for (int* fd : {&m_local, &m_tcp}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int m_local = -1;
    int m_tcp = -1;
    QString m_display;
};

// The rows for the EGL platforms are for a machine without a screen device.
inline bool hasScreenDevice()
{
    return QFile::exists(QStringLiteral("/dev/fb0")) ||
           !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*")}, QDir::System).isEmpty();
}

inline bool hasWaylandPlugin()
{
    return QFile::exists(QLibraryInfo::location(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"));
}

inline bool hasXvfb()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

} // namespace platformstest
