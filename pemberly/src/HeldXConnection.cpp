/*
 * Loads libxcb at run time and opens one X connection with xcb_connect, catching whatever libxcb
 * writes to descriptor 2 during each attempt through a RefusalWatch. A connection that comes back
 * in error is tried again after kRetryPause, but only while nothing was written meanwhile and
 * somethingListens still finds a socket or port where DISPLAY points. release() disconnects and
 * unloads the library, and is also run by the destructor.
 */
#include "HeldXConnection.h"

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pemberly {
namespace {

using Connect = void* (*)(const char*, int*);
using HasError = int (*)(void*);
using Disconnect = void (*)(void*);
using ParseDisplay = int (*)(const char*, char**, int*, int*);

// Between connections that a server in its reset dropped.
constexpr std::chrono::milliseconds kRetryPause{50};
// Of a refusing server's reason, passed on.
constexpr int kReasonBytes = 512;

bool connects(int family, const sockaddr* address, socklen_t length)
{
    // A throwaway stream socket: it is closed whatever the outcome, and only a successful connect
    // counts.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, address, length) == 0;
    ::close(fd);
    return connected;
}

bool unixConnects(const QByteArray& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed, so for the abstract form sun_path[0] stays 0 and the name follows it.
    const size_t offset = abstract ? 1 : 0;
    // A name that would fill sun_path is refused; for a file name, the zeroed byte after it stays
    // as the terminator.
    if (offset + size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    // The length counts only the used bytes, since an abstract name is matched by exact length:
    // for display 0 it is sun_path's offset, plus 1, plus the 17 bytes of "/tmp/.X11-unix/X0".
    return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address),
                    socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(name.size())));
}

bool tcpConnects(const char* host, int display)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display n listens on TCP port 6000 + n; display 2 gives "6002".
    const QByteArray port = QByteArray::number(6000 + display);
    if (::getaddrinfo(host, port.constData(), &hints, &found) != 0)
        return false;
    bool connected = false;
    // Each address getaddrinfo returned is tried until one connects.
    for (const addrinfo* at = found; at && !connected; at = at->ai_next)
        connected = connects(at->ai_family, at->ai_addr, at->ai_addrlen);
    ::freeaddrinfo(found);
    return connected;
}

// Whether anything takes a connection where libxcb looks for DISPLAY's server: a local display's
// sockets (abstract, then the file) and the loopback port, a host's port, a socket's path.
bool somethingListens(void* xcb)
{
    // With a null name the function parses DISPLAY; zero means it does not parse, and the host
    // string it allocates is freed below.
    auto parse = reinterpret_cast<ParseDisplay>(::dlsym(xcb, "xcb_parse_display"));
    char* host = nullptr;
    int display = 0;
    if (!parse || !parse(nullptr, &host, &display, nullptr))
        return false;
    const QByteArray name(host ? host : "");
    std::free(host);
    // A host starting with '/' names the socket's path.
    if (name.startsWith('/'))
        return unixConnects(name, false);
    if (!name.isEmpty() && name != "unix")
        return tcpConnects(name.constData(), display);
    const QByteArray local = "/tmp/.X11-unix/X" + QByteArray::number(display);
    return unixConnects(local, true) || unixConnects(local, false) || tcpConnects("localhost", display);
}

// libxcb writes a refusing server's reason to descriptor 2, as long as the server says it is:
// caught, passed on bounded, and told.
class RefusalWatch
{
public:
    RefusalWatch()
    {
        int ends[2];
        // Non-blocking, so refused() reads only what is there. Without a pipe, m_caught stays -1
        // and descriptor 2 is left untouched.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // The original descriptor 2 is kept at 3 or above, close-on-exec.
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        // If the redirect fails, nothing is caught, though a saved copy is still restored later.
        // The write end is closed in every case, so descriptor 2 is the pipe's only writer.
        if (m_saved < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
            ::close(ends[0]);
            ends[0] = -1;
        }
        ::close(ends[1]);
        m_caught = ends[0];
    }
    RefusalWatch(const RefusalWatch&) = delete;
    RefusalWatch& operator=(const RefusalWatch&) = delete;
    ~RefusalWatch() { refused(); }

    // Restores descriptor 2; true when something was written to it meanwhile.
    bool refused()
    {
        // Restoring first removes the pipe's last writer, so the read loop ends at the pipe's end,
        // and the line below goes to the real descriptor 2.
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        // A second call, such as the destructor's, returns what the first found.
        if (m_caught < 0)
            return m_said;
        // At most kReasonBytes of it, as one line: a server chooses its length (up to 256 KiB).
        QByteArray said;
        size_t more = 0;
        char reason[4096];
        for (ssize_t n; (n = ::read(m_caught, reason, sizeof reason)) > 0;) {
            m_said = true;
            // For a 700-byte read, room is 512: 512 bytes are kept and more becomes 188.
            const int room = std::max(0, kReasonBytes - said.size());
            said.append(reason, std::min(room, int(n)));
            more += size_t(n) - size_t(std::min(room, int(n)));
        }
        if (m_said) {
            QByteArray line = "the X server refuses us: " + said.replace('\n', ' ');
            if (more > 0)
                line += " (" + QByteArray::number(qulonglong(more)) + " more bytes)";
            line += '\n';
            (void)!::write(STDERR_FILENO, line.constData(), size_t(line.size()));
        }
        ::close(m_caught);
        m_caught = -1;
        return m_said;
    }

private:
    int m_saved = -1;
    int m_caught = -1;
    bool m_said = false;
};

} // namespace

HeldXConnection::HeldXConnection()
{
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    // Without DISPLAY, or with QT_QPA_PLATFORM naming only other platforms, nothing is loaded and
    // nothing is held.
    if (qgetenv("DISPLAY").isEmpty() || (!platforms.isEmpty() && !platforms.contains("xcb")))
        return;
    m_xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL); // the X platform's own library
    auto connect = m_xcb ? reinterpret_cast<Connect>(::dlsym(m_xcb, "xcb_connect")) : nullptr;
    auto hasError = m_xcb ? reinterpret_cast<HasError>(::dlsym(m_xcb, "xcb_connection_has_error")) : nullptr;
    auto disconnect = m_xcb ? reinterpret_cast<Disconnect>(::dlsym(m_xcb, "xcb_disconnect")) : nullptr;
    if (!connect || !hasError || !disconnect)
        return;
    for (;;) {
        // A fresh watch for each attempt, so only that attempt's output decides whether it was
        // refused.
        RefusalWatch watch;
        void* connection = connect(nullptr, nullptr);
        const bool refused = watch.refused();
        // xcb_connect returns a connection object even when it fails; only hasError tells the two
        // apart.
        if (connection && hasError(connection) == 0) {
            m_connection = connection;
            return;
        }
        if (connection)
            disconnect(connection);
        // The loop has no count of its own; it goes on while the server keeps dropping
        // connections.
        if (refused || !somethingListens(m_xcb))
            return;
        std::this_thread::sleep_for(kRetryPause);
    }
}

void HeldXConnection::release()
{
    if (m_connection)
        reinterpret_cast<Disconnect>(::dlsym(m_xcb, "xcb_disconnect"))(m_connection);
    m_connection = nullptr;
    // Both pointers are cleared, so calling release again, as the destructor does, does nothing.
    if (m_xcb)
        ::dlclose(m_xcb);
    m_xcb = nullptr;
}

} // namespace pemberly
