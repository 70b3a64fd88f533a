#pragma once
// Working X servers as the platform test puts them before the dialog: an Xvfb of the test's own,
// over its Unix socket or TCP, bare or asking for a cookie; a proxy in front of one that holds each
// connection's first reply a while, as a slow link or a busy server does; and a count of the
// connections made to a display that its server may not have taken yet.
#include "DisplayServers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace displayservers {

// An Xvfb of the test's own on a display number it picks itself (-displayfd). Over TCP it listens
// there too, and display() names it by the loopback address, so that clients connect over TCP. With
// a cookie it takes only the clients that show it (MIT-MAGIC-COOKIE-1), and authority() is a file
// (for XAUTHORITY) with the cookie for its display. Without shared memory it offers no MIT-SHM, as
// a server across a link: a client then sends its images on the connection, and passes it no
// descriptor, which a proxy could not pass on. It has no client of its own.
class XvfbServer
{
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    // folder: a private folder of the test's for the authority files, when there is a cookie.
    bool start(bool tcp, const QString& cookieFolder = QString(), bool sharedMemory = true,
               int timeoutMs = 30000)
    {
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24")};
        arguments << (tcp ? QStringLiteral("-listen") : QStringLiteral("-nolisten")) << QStringLiteral("tcp");
        if (!sharedMemory)
            arguments << QStringLiteral("-extension") << QStringLiteral("MIT-SHM");
        QByteArray cookie;
        if (!cookieFolder.isEmpty()) {
            cookie = xauthority::randomCookie();
            // The server's file: the cookie for any address and display.
            const QString serverFile = cookieFolder + QStringLiteral("/server.xauth");
            if (!xauthority::write(serverFile, xauthority::entry(xauthority::kFamilyWild, QByteArray(),
                                                                 QByteArray(), cookie)))
                return false;
            arguments << QStringLiteral("-auth") << serverFile;
        }
        m_process.start(QStringLiteral("Xvfb"), arguments);
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left)))
                return false;
        }
        bool numeric = false;
        m_number = m_process.readLine().trimmed().toInt(&numeric);
        if (!numeric || m_number < 0)
            return false;
        m_local = QStringLiteral(":%1").arg(m_number);
        m_display = tcp ? QStringLiteral("127.0.0.1:%1").arg(m_number) : m_local;
        if (cookie.isEmpty())
            return true;
        m_authority = cookieFolder + QStringLiteral("/client.xauth");
        return xauthority::writeLocal(m_authority, m_local, cookie);
    }

    QString display() const { return m_display; }
    // ":n", over the local socket.
    QString localDisplay() const { return m_local; }
    QString authority() const { return m_authority; }
    pid_t pid() const { return pid_t(m_process.processId()); }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    int m_number = -1;
    QString m_display;
    QString m_local;
    QString m_authority;
};

// The connections to display ":n" or "127.0.0.1:n" that the kernel holds, taken by the server or
// waiting for it: over TCP, each end of a connection to port 6000 + n; locally, the sockets bound to
// the display's abstract name (abstractXSockets).
inline int pendingConnections(const QString& display)
{
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return abstractXSockets(display);
    const QByteArray port =
        QByteArray::number(6000 + display.mid(colon + 1).toInt(), 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl, local address, remote address, state (0A: listening)
            if (fields.size() > 3 && fields[3] != "0A" &&
                (fields[1].endsWith(':' + port) || fields[2].endsWith(':' + port)))
                ++count;
        }
    }
    return count;
}

// A proxy on an X display of its own, over the display's abstract socket or TCP, in front of an X
// server's local socket: every connection is passed on both ways, but the first bytes the server
// sends on it (its setup reply) reach the client only hold after they came, with whatever followed
// them meanwhile. On a thread of its own, until the end of its scope.
class HoldingProxy
{
public:
    explicit HoldingProxy(std::chrono::milliseconds hold) : m_hold(hold) {}
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;
    ~HoldingProxy()
    {
        if (m_thread.joinable()) {
            const char stop = 's';
            (void)!::write(m_wake[1], &stop, 1);
            m_thread.join();
        }
        for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Listens as ":n" or "127.0.0.1:n" and passes each connection on to the server of upstream
    // (":m"); the display's name, empty when every number tried is taken.
    QString listenAsXDisplay(const QString& upstream, bool tcp)
    {
        m_upstream = unixAddress("/tmp/.X11-unix/X" + upstream.mid(1).toLatin1(), true);
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return QString();
        for (int n = 7300; n < 7400; ++n) {
            QByteArray address;
            if (tcp) {
                sockaddr_in in{};
                in.sin_family = AF_INET;
                in.sin_port = htons(uint16_t(6000 + n));
                in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address = QByteArray(reinterpret_cast<const char*>(&in), int(sizeof in));
            } else {
                address = unixAddress("/tmp/.X11-unix/X" + QByteArray::number(n), true);
            }
            const int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 &&
                ::bind(fd, reinterpret_cast<const sockaddr*>(address.constData()),
                       socklen_t(address.size())) == 0 &&
                ::listen(fd, 16) == 0) {
                m_listener = fd;
                m_thread = std::thread([this] { run(); });
                return tcp ? QStringLiteral("127.0.0.1:%1").arg(n) : QStringLiteral(":%1").arg(n);
            }
            if (fd >= 0)
                ::close(fd);
        }
        return QString();
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Link
    {
        int client = -1;
        int server = -1;
        QByteArray held;       // the server's bytes not passed on yet
        bool heard = false;    // the server has sent something
        bool released = false; // its bytes now pass at once
        Clock::time_point release;
    };

    static bool sendAll(int fd, const QByteArray& bytes)
    {
        for (int sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += int(n);
        }
        return true;
    }

    void accept()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(m_upstream.constData()),
                                    socklen_t(m_upstream.size())) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        Link link;
        link.client = client;
        link.server = server;
        m_links.push_back(link);
    }

    // False once the link is over.
    bool pass(Link& link, bool fromClient)
    {
        char bytes[65536];
        const ssize_t n = ::read(fromClient ? link.client : link.server, bytes, sizeof bytes);
        if (n <= 0)
            return false;
        if (fromClient)
            return sendAll(link.server, QByteArray(bytes, int(n)));
        if (link.released)
            return sendAll(link.client, QByteArray(bytes, int(n)));
        if (!link.heard) {
            link.heard = true;
            link.release = Clock::now() + m_hold;
        }
        link.held.append(bytes, int(n));
        return true;
    }

    void run()
    {
        for (;;) {
            std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            int timeout = -1;
            for (Link& link : m_links) {
                if (link.heard && !link.released) {
                    const auto left =
                        std::chrono::ceil<std::chrono::milliseconds>(link.release - Clock::now());
                    if (left.count() <= 0) {
                        link.released = true;
                        sendAll(link.client, link.held);
                        link.held.clear();
                    } else {
                        timeout = timeout < 0 ? int(left.count()) : std::min(timeout, int(left.count()));
                    }
                }
                watched.push_back({link.client, POLLIN, 0});
                watched.push_back({link.server, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
                return;
            if (watched[0].revents)
                break;
            if (watched[1].revents & POLLIN)
                accept();
            for (size_t i = 0; i < m_links.size() && 2 + 2 * i + 1 < watched.size(); ++i) {
                Link& link = m_links[i];
                bool open = true;
                if (watched[2 + 2 * i].revents)
                    open = pass(link, true);
                if (open && watched[2 + 2 * i + 1].revents)
                    open = pass(link, false);
                if (!open) {
                    ::close(link.client);
                    ::close(link.server);
                    link.client = link.server = -1;
                }
            }
            m_links.erase(
                std::remove_if(m_links.begin(), m_links.end(), [](const Link& l) { return l.client < 0; }),
                m_links.end());
        }
        for (const Link& link : m_links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    const std::chrono::milliseconds m_hold;
    QByteArray m_upstream;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<Link> m_links; // the thread's own
    std::thread m_thread;      // last: it starts once the rest is there
};

} // namespace displayservers
