#include "DisplayProbe.h"

#include "ServerActivity.h"

#include <QList>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

namespace pemberly {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// False when the deadline came first.
bool waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready != 0 && !(ready < 0 && errno == EINTR))
            return true; // ready, or an error that the next socket call reports
        if (Clock::now() >= deadline)
            return false;
    }
}

class Socket
{
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Unreachable (errno tells why), Silent (a server that takes no connection before the
    // deadline: a full backlog, a host that does not answer), or Answers: connected.
    Probe connectTo(const sockaddr* address, socklen_t length, Deadline deadline)
    {
        for (;;) {
            m_fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (m_fd < 0)
                return Probe::Unreachable;
            if (::connect(m_fd, address, length) == 0)
                return Probe::Answers;
            if (errno == EINPROGRESS || errno == EINTR) {
                if (!waitFor(m_fd, POLLOUT, deadline))
                    return Probe::Silent;
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
                if (error == 0)
                    return Probe::Answers;
                errno = error;
                return Probe::Unreachable;
            }
            if (errno != EAGAIN)
                return Probe::Unreachable;
            // A local server whose backlog is full takes nobody until it accepts again.
            ::close(m_fd);
            m_fd = -1;
            if (Clock::now() >= deadline)
                return Probe::Silent;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(10), deadline - Clock::now()));
        }
    }

    // Sends the request and waits for the first byte of an answer.
    Probe ask(const void* request, size_t size, Deadline deadline)
    {
        const char* bytes = static_cast<const char*>(request);
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(m_fd, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(m_fd, POLLOUT, deadline))
                    return Probe::Silent;
            } else {
                return Probe::Closed;
            }
        }
        const pid_t server = localPeer();
        const Deadline limit = deadline - kAnswerTimeout + kBusyAnswerLimit;
        Activity before = activityOf(server);
        for (;;) {
            if (waitFor(m_fd, POLLIN, deadline)) {
                char byte = 0;
                const ssize_t n = ::recv(m_fd, &byte, 1, 0);
                if (n > 0)
                    return Probe::Answers;
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    return Probe::Closed;
                continue;
            }
            const Activity now = activityOf(server);
            if (!workedBetween(before, now) || Clock::now() >= limit)
                return Probe::Silent;
            before = now;
            deadline = std::min(limit, Clock::now() + kAnswerTimeout);
        }
    }

private:
    // The process that listens on a local socket; 0 for a server elsewhere.
    pid_t localPeer() const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.ss_family != AF_UNIX || ::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            return 0;
        return peer.pid;
    }

    int m_fd = -1;
};

// A connection setup asking for protocol version 0.0 with no authorisation: the server answers it
// with "Failed" (protocol version mismatch) and closes. error tells why a server was unreachable.
Probe askXServer(const sockaddr* address, socklen_t length, Deadline deadline, int* error = nullptr)
{
    Socket socket;
    const Probe connected = socket.connectTo(address, length, deadline);
    if (error)
        *error = connected == Probe::Unreachable ? errno : 0;
    if (connected != Probe::Answers)
        return connected;
    const unsigned char setup[12] = {'l'}; // byte order, then version, name and data lengths all 0
    return socket.ask(setup, sizeof setup, deadline);
}

Probe askUnixSocket(const QByteArray& name, bool abstract, Deadline deadline, int* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0; // an abstract name starts with a 0 byte
    if (offset + size_t(name.size()) >= sizeof address.sun_path) {
        *error = ENAMETOOLONG;
        return Probe::Unreachable;
    }
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(name.size()));
    return askXServer(reinterpret_cast<const sockaddr*>(&address), length, deadline, error);
}

Probe askTcp(QByteArray host, const QByteArray& protocol, int display, Deadline deadline)
{
    if (!protocol.isEmpty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6")
        return Probe::Unreachable;
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        host = "localhost";
    addrinfo hints{};
    hints.ai_family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* addresses = nullptr;
    const QByteArray port = QByteArray::number(6000 + display);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &addresses) != 0)
        return Probe::Unreachable;
    Probe result = Probe::Unreachable;
    for (const addrinfo* a = addresses; a && result == Probe::Unreachable; a = a->ai_next)
        result = askXServer(a->ai_addr, a->ai_addrlen, deadline);
    ::freeaddrinfo(addresses);
    return result;
}

} // namespace

Probe probeXServer(const QByteArray& display, Deadline deadline)
{
    // "[protocol/][host]:display[.screen]", read as libxcb reads it.
    const int slash = display.lastIndexOf('/');
    const QByteArray protocol = slash >= 0 ? display.left(slash) : QByteArray();
    const QByteArray rest = display.mid(slash + 1);
    const int colon = rest.lastIndexOf(':');
    if (colon < 0)
        return Probe::Unreachable;
    const QByteArray host = rest.left(colon);
    const QList<QByteArray> numbers = rest.mid(colon + 1).split('.');
    bool numeric = false;
    const int number = numbers.value(0).toInt(&numeric);
    bool screenNumeric = numbers.size() == 1;
    if (numbers.size() == 2)
        numbers[1].toUInt(&screenNumeric);
    if (!numeric || number < 0 || !screenNumeric)
        return Probe::Unreachable;

    if (protocol != "unix" && !host.isEmpty() && host != "unix")
        return askTcp(host, protocol, number, deadline);
    if (!protocol.isEmpty() && protocol != "unix")
        return Probe::Unreachable;
    // The abstract socket first; the socket file only when no server holds that name.
    const QByteArray socketName = "/tmp/.X11-unix/X" + QByteArray::number(number);
    int error = 0;
    Probe result = askUnixSocket(socketName, true, deadline, &error);
    if (result != Probe::Unreachable || (error != ENOENT && error != ECONNREFUSED))
        return result;
    result = askUnixSocket(socketName, false, deadline, &error);
    if (result == Probe::Unreachable && protocol.isEmpty() && host.isEmpty())
        result = askTcp(QByteArray(), protocol, number, deadline);
    return result;
}

Probe probeCompositor(const QByteArray& path, Deadline deadline)
{
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return Probe::Unreachable;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    Socket socket;
    const Probe connected =
        socket.connectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline);
    if (connected != Probe::Answers)
        return connected;
    // wl_display (object 1), request 0 (sync) of 12 bytes, new wl_callback id 2; in host byte order.
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    return socket.ask(sync, sizeof sync, deadline);
}

} // namespace pemberly
