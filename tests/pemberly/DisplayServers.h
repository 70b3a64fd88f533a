#pragma once
// Display servers as the platform test meets them: an X client that keeps a server from resetting
// and tells the server's process, a server that takes connections and never answers (or answers
// what no display server would), a look at the connections a stopped server has not taken yet, a
// server held stopped, and the X authority files that hold a server's cookie.
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace displayservers {

// The address of a UNIX socket by its name, in the file system or (abstract) in the kernel's own
// namespace, as the sockaddr bytes bind() and connect() take; empty for a name too long for it.
inline QByteArray unixAddress(const QByteArray& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0; // an abstract name starts with a 0 byte
    if (offset + size_t(name.size()) >= sizeof address.sun_path)
        return QByteArray();
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    return QByteArray(reinterpret_cast<const char*>(&address),
                      int(offsetof(sockaddr_un, sun_path) + offset + size_t(name.size())));
}

// One X client through libxcb, as Qt's own.
class XClient
{
public:
    XClient() = default;
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    ~XClient() { disconnect(); }

    bool connect(const QString& display)
    {
        m_xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!m_xcb)
            return false;
        using Connect = void* (*)(const char*, int*);
        using HasError = int (*)(void*);
        auto connectTo = reinterpret_cast<Connect>(::dlsym(m_xcb, "xcb_connect"));
        auto hasError = reinterpret_cast<HasError>(::dlsym(m_xcb, "xcb_connection_has_error"));
        m_connection = connectTo ? connectTo(display.toLocal8Bit().constData(), nullptr) : nullptr;
        return m_connection && hasError && hasError(m_connection) == 0;
    }

    void disconnect()
    {
        using Disconnect = void (*)(void*);
        if (m_connection)
            reinterpret_cast<Disconnect>(::dlsym(m_xcb, "xcb_disconnect"))(m_connection);
        m_connection = nullptr;
        if (m_xcb)
            ::dlclose(m_xcb);
        m_xcb = nullptr;
    }

private:
    void* m_xcb = nullptr;
    void* m_connection = nullptr;
};

// A display server of the test's making, in a process of its own that takes connections on a Unix
// socket (a file, or an abstract name) or over TCP and does nothing else: it keeps each connection
// open and never answers, closes it unanswered, or, as an X server that will not have us, answers
// each connection setup with a refusal; or it answers what no display server would: a text
// greeting, or a setup reply of another X protocol version; or, as a Wayland compositor, the events
// that answer a client's first wl_display.sync, and then nothing; or it sends bytes of the test's,
// at once, once it has read an X client's connection setup (and then keeps the connection open, or
// closes it), or once the client's first bytes have come, unread (and keeps the connection open).
// Every connection is served alike.
class StubServer
{
public:
    enum Reply
    {
        Never,
        Drop,
        XRefusal,
        Greeting,      // "220 service ready", as a mail or file server greets; the connection stays open
        OtherXVersion, // an X setup reply of Success for protocol version 12
        WaylandAnswer, // wl_callback.done and wl_display.delete_id to the client's first sync
        Scripted,      // the bytes given
        AfterSetup,    // the bytes given, once it has read the client's X connection setup
        AfterSetupThenClose, // the same, then it closes the connection
        OnRequest, // the bytes given, once the client's first bytes have come, which it leaves unread
    };

    explicit StubServer(Reply reply = Never, const QByteArray& bytes = QByteArray()) : m_serving{reply, bytes}
    {
    }
    explicit StubServer(const QByteArray& bytes) : m_serving{Scripted, bytes} {}
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;
    ~StubServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_report >= 0)
            ::close(m_report);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    bool listenAt(const QByteArray& path)
    {
        if (!listen(unixAddress(path, false)))
            return false;
        m_path = path;
        return true;
    }

    // An X display whose abstract socket this server holds (libxcb tries that socket first), as
    // ":n"; empty when every number tried is taken.
    QString listenAsXDisplay()
    {
        for (int n = 7300; n < 7400; ++n) {
            if (listen(unixAddress("/tmp/.X11-unix/X" + QByteArray::number(n), true)))
                return QStringLiteral(":%1").arg(n);
        }
        return QString();
    }

    // An X display reached over TCP on the loopback address, as "127.0.0.1:n": the port is the one
    // the kernel gives (6000 + n); empty when none was given.
    QString listenAsTcpXDisplay()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int port = listen(QByteArray(reinterpret_cast<const char*>(&address), int(sizeof address)));
        return port > 6000 ? QStringLiteral("127.0.0.1:%1").arg(port - 6000) : QString();
    }

    // The connections taken so far.
    int accepted()
    {
        char reports[64];
        ssize_t n = 0;
        while ((n = ::read(m_report, reports, sizeof reports)) > 0)
            m_accepted += int(std::count(reports, reports + n, 'A'));
        return m_accepted;
    }

private:
    // Listens at the address (sockaddr bytes); the port bound for an Internet one (1 for a Unix
    // one), 0 when it could not listen.
    int listen(const QByteArray& address)
    {
        if (address.size() < int(sizeof(sa_family_t)))
            return 0;
        sa_family_t family = 0;
        std::memcpy(&family, address.constData(), sizeof family);
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int report[2] = {-1, -1};
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(address.constData()), socklen_t(address.size())) !=
                0 ||
            (family == AF_INET && ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) ||
            ::pipe2(report, O_CLOEXEC) != 0) {
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        // The server process listens itself: a client's peer is the process that listened.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe after fork() from here on.
            ::close(report[0]);
            if (::listen(fd, 16) != 0)
                ::_exit(1);
            const char listening = 'L';
            if (::write(report[1], &listening, 1) != 1)
                ::_exit(1);
            for (;;) {
                const int connection = ::accept(fd, nullptr, nullptr);
                if (connection >= 0) {
                    const char accepted = 'A';
                    (void)!::write(report[1], &accepted, 1);
                    serve(connection, m_serving.reply, m_serving.bytes);
                } else if (errno != EINTR) {
                    ::pause();
                }
            }
        }
        ::close(fd);
        ::close(report[1]);
        m_report = report[0];
        m_pid = pid;
        pollfd ready{m_report, POLLIN, 0};
        char listening = 0;
        if (pid < 0 || ::poll(&ready, 1, 10000) != 1 || ::read(m_report, &listening, 1) != 1 ||
            listening != 'L')
            return 0;
        ::fcntl(m_report, F_SETFL, O_NONBLOCK);
        return family == AF_INET ? ntohs(bound.sin_port) : 1;
    }

    static void serve(int connection, Reply reply, const QByteArray& bytes)
    {
        switch (reply) {
        case Scripted: {
            // A client that leaves early must not end the server with SIGPIPE.
            for (int sent = 0, n = 0; sent < bytes.size(); sent += n) {
                n = int(
                    ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL));
                if (n <= 0)
                    break;
            }
            break;
        }
        case AfterSetup:
            if (readSetup(connection))
                serve(connection, Scripted, bytes);
            break;
        case AfterSetupThenClose:
            serve(connection, AfterSetup, bytes);
            ::close(connection);
            break;
        case OnRequest: {
            pollfd request{connection, POLLIN, 0};
            if (::poll(&request, 1, -1) == 1)
                serve(connection, Scripted, bytes);
            break;
        }
        case Never:
            break;
        case Drop:
            ::close(connection);
            break;
        case XRefusal:
            refuse(connection);
            break;
        case Greeting: {
            static const char greeting[] = "220 service ready\r\n";
            (void)!::write(connection, greeting, sizeof greeting - 1);
            break;
        }
        case OtherXVersion: {
            // Success, protocol 12.0, no further data: bytes an X server of today never sends.
            const unsigned char reply12[8] = {1, 0, 12, 0, 0, 0, 0, 0};
            (void)!::write(connection, reply12, sizeof reply12);
            break;
        }
        case WaylandAnswer:
            answerSync(connection);
            break;
        }
    }

    // Reads size bytes; false when the client ended first.
    static bool readAll(int connection, unsigned char* into, size_t size)
    {
        size_t got = 0;
        ssize_t n = 0;
        while (got < size && (n = ::read(connection, into + got, size - got)) > 0)
            got += size_t(n);
        return got == size;
    }

    // Reads a client's whole X connection setup: its 12 bytes, then the authorisation's name and
    // data, each padded to 4.
    static bool readSetup(int connection)
    {
        unsigned char setup[12];
        if (!readAll(connection, setup, sizeof setup))
            return false;
        const bool little = setup[0] == 'l';
        const auto u16 = [&](int at) {
            return little ? setup[at] | setup[at + 1] << 8 : setup[at] << 8 | setup[at + 1];
        };
        unsigned char authorisation[2 * 65536];
        const size_t size = size_t((u16(6) + 3) / 4 * 4 + (u16(8) + 3) / 4 * 4);
        return readAll(connection, authorisation, size);
    }

    // Reads the client's connection setup, answers "Failed" in its byte order, and closes once the
    // client has.
    static void refuse(int connection)
    {
        unsigned char setup[12];
        if (readAll(connection, setup, sizeof setup)) {
            const bool little = setup[0] == 'l';
            // status 0 (Failed), reason length 16, protocol 11.0, 4 words of reason
            unsigned char reply[8 + 16] = {0, 16, 0, 0, 0, 0, 0, 0};
            reply[little ? 2 : 3] = 11;
            reply[little ? 6 : 7] = 4;
            std::memcpy(reply + 8, "not for you.....", 16);
            (void)!::write(connection, reply, sizeof reply);
            ::shutdown(connection, SHUT_WR);
            char rest[256];
            while (::read(connection, rest, sizeof rest) > 0) {
            }
        }
        ::close(connection);
    }

    // Reads a Wayland client's requests up to its first wl_display.sync (object 1, opcode 0, 12
    // bytes, new callback id) and answers that as a compositor does: the callback's done, then the
    // display's delete_id for it. A client asks for the registry first (object 1, opcode 1, 12
    // bytes), which gets nothing.
    static void answerSync(int connection)
    {
        for (int request = 0; request < 8; ++request) {
            uint32_t message[3] = {0, 0, 0};
            auto* bytes = reinterpret_cast<unsigned char*>(message);
            if (!readAll(connection, bytes, sizeof message) || message[0] != 1 || (message[1] >> 16) != 12)
                return;
            if ((message[1] & 0xffff) == 0) {
                const uint32_t events[6] = {message[2], 12u << 16, 1, 1, (12u << 16) | 1u, message[2]};
                (void)!::write(connection, events, sizeof events);
                return;
            }
        }
    }

    struct Serving
    {
        Reply reply;
        QByteArray bytes;
    };
    Serving m_serving;
    pid_t m_pid = -1;
    int m_report = -1;
    int m_accepted = 0;
    QByteArray m_path;
};

// The sockets bound to the abstract name of X display ":n": the server's listening one and one
// for each connection it holds or has not accepted yet.
inline int abstractXSockets(const QString& display)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = " @/tmp/.X11-unix/X" + display.mid(1).toLatin1();
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.endsWith(name))
            ++count;
    }
    return count;
}

// A process held stopped (SIGSTOP) until resume() or the end of the scope.
class Stopped
{
public:
    explicit Stopped(pid_t pid) : m_pid(pid)
    {
        if (m_pid > 0) // never 0: that would stop this whole process group
            ::kill(m_pid, SIGSTOP);
    }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    ~Stopped() { resume(); }

    // True once the process is stopped, as /proc tells.
    bool isStopped() const
    {
        if (m_pid <= 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')'); // after the command name, which may hold anything
        return end > 0 && line.mid(end + 2, 1) == "T";
    }

    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

// X authority files, as the X libraries read them (XAUTHORITY): entries of the family, then address,
// display number, protocol name and data, each with its length before it; all numbers of two bytes,
// most significant first.
namespace xauthority {

constexpr uint16_t kFamilyLocal = 256;
constexpr uint16_t kFamilyWild = 65535;

inline QByteArray randomCookie()
{
    QByteArray cookie(16, 0);
    for (char& byte : cookie)
        byte = char(QRandomGenerator::global()->bounded(256));
    return cookie;
}

inline QByteArray entry(uint16_t family, const QByteArray& address, const QByteArray& number,
                        const QByteArray& cookie)
{
    QByteArray out;
    const auto put16 = [&out](int value) {
        out.append(char((value >> 8) & 0xff));
        out.append(char(value & 0xff));
    };
    put16(family);
    for (const QByteArray& field : {address, number, QByteArray("MIT-MAGIC-COOKIE-1"), cookie}) {
        put16(field.size());
        out.append(field);
    }
    return out;
}

inline bool write(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// A client's file with the cookie of the local X display ":n", filed as the X libraries look for
// it: under this host's name, as for every local server, and the display's number.
inline bool writeLocal(const QString& path, const QString& display, const QByteArray& cookie)
{
    char host[256] = {};
    if (!display.startsWith(QLatin1Char(':')) || ::gethostname(host, sizeof host - 1) != 0)
        return false;
    return write(path, entry(kFamilyLocal, host, display.mid(1).toLatin1(), cookie));
}

} // namespace xauthority

} // namespace displayservers
