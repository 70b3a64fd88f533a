#include "DisplayProbe.h"

#include "TestableTime.h"
#include "XSetupReply.h"

#ifdef VISTRO_TEST_CONTROL
#include "PemberlyTestControl.h"
#endif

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
#include <functional>
#include <thread>
#include <utility>

namespace pemberly {
namespace {

using Clock = std::chrono::steady_clock;

TestableTime g_busyAnswerLimit{kBusyAnswerLimit};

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

// The process that listens on a local socket; 0 for a server elsewhere.
pid_t localPeer(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.ss_family != AF_UNIX || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return 0;
    return peer.pid;
}

// What the first bytes of an answer tell: not enough yet, a server of the kind asked, or another.
enum class Verdict
{
    More,
    Answers,
    Foreign,
};
// Judges the first size bytes of an answer's header; asked again with more until it says Answers
// or Foreign, with kHeaderBytes at most.
using Judge = Verdict (*)(const unsigned char* bytes, size_t size);
constexpr size_t kHeaderBytes = 8;
// The size of the whole answer that a header its judge took announces (at least kHeaderBytes).
using SizeOf = size_t (*)(const unsigned char* header);

class Socket
{
public:
    Socket() = default;
    // Works on a connected socket that stays the caller's (release() before the end of the scope).
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The connected socket, the caller's to close from now on.
    int release() { return std::exchange(m_fd, -1); }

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

    // Sends the request and reads the whole answer into answer: its header, judged as it comes,
    // then the rest that the header announces (none without sizeOf). Answers once it is all there.
    Probe ask(const void* request, size_t size, const Bounds& bounds, Judge judge, SizeOf sizeOf,
              QByteArray* answer)
    {
        const char* bytes = static_cast<const char*>(request);
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(m_fd, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(m_fd, POLLOUT, bounds.first))
                    return Probe::Silent;
            } else {
                return Probe::Closed;
            }
        }
        AnswerBound bound(m_fd, bounds);
        answer->resize(int(kHeaderBytes));
        auto* buffer = reinterpret_cast<unsigned char*>(answer->data());
        size_t got = 0;
        size_t whole = 0; // known once the header is judged
        for (;;) {
            if (!waitFor(m_fd, POLLIN, bound.deadline())) {
                if (!bound.extend())
                    return Probe::Silent;
                continue;
            }
            const size_t wanted = whole ? whole : kHeaderBytes;
            const ssize_t n = ::recv(m_fd, buffer + got, wanted - got, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return Probe::Closed; // before a whole answer: dropped unanswered
            if (n < 0)
                continue;
            got += size_t(n);
            if (!whole) {
                const Verdict verdict = judge(buffer, got);
                if (verdict == Verdict::Foreign || (verdict == Verdict::More && got == kHeaderBytes))
                    return Probe::Foreign;
                if (verdict == Verdict::More)
                    continue;
                whole = sizeOf ? std::max(kHeaderBytes, sizeOf(buffer)) : kHeaderBytes;
                answer->resize(int(whole));
                buffer = reinterpret_cast<unsigned char*>(answer->data());
            }
            if (got == whole)
                return Probe::Answers;
        }
    }

private:
    int m_fd = -1;
};

// The header of an X server's connection setup reply, to a setup sent in little-endian order
// ('l'): status 0 Failed, 1 Success or 2 Authenticate; after Failed and Success, the protocol's
// major version (11) in bytes 2-3, in the client's order. After Authenticate bytes 1-5 are unused.
// The whole reply is judged once it is in (XSetupReply.h).
Verdict judgeXServer(const unsigned char* bytes, size_t size)
{
    if (size >= 1 && bytes[0] > 2)
        return Verdict::Foreign;
    if (size >= 4 && bytes[0] != 2 && (bytes[2] | bytes[3] << 8) != 11)
        return Verdict::Foreign;
    return size >= kHeaderBytes ? Verdict::Answers : Verdict::More;
}

// The first event a compositor sends after the client's first request, wl_display.sync with new
// callback id 2: a header of the sender's object id, then its size (upper 16 bits) and opcode, in
// host order. Only the display (1: error 0, delete_id 1) and the callback (2: done 0) exist yet.
Verdict judgeCompositor(const unsigned char* bytes, size_t size)
{
    uint32_t header[2] = {0, 0};
    std::memcpy(header, bytes, std::min(size, sizeof header));
    if (size >= 4 && header[0] != 1 && header[0] != 2)
        return Verdict::Foreign;
    if (size < kHeaderBytes)
        return Verdict::More;
    const uint32_t length = header[1] >> 16;
    const uint32_t opcode = header[1] & 0xffff;
    const bool event = header[0] == 1 ? opcode <= 1 : opcode == 0;
    return event && length >= 12 && length % 4 == 0 ? Verdict::Answers : Verdict::Foreign;
}

// Sends the connection setup and judges the server's whole reply; result the reply's status.
Probe askXServer(Socket& socket, const QByteArray& setup, const Bounds& bounds, XSetup* status)
{
    QByteArray reply;
    const Probe answered =
        socket.ask(setup.constData(), size_t(setup.size()), bounds, judgeXServer, xSetupReplySize, &reply);
    if (answered != Probe::Answers)
        return answered;
    *status =
        judgeXSetupReply(reinterpret_cast<const unsigned char*>(reply.constData()), size_t(reply.size()));
    return *status == XSetup::Malformed ? Probe::Foreign : Probe::Answers;
}

// An X connection setup in little-endian order: byte order, unused, protocol major and minor
// version, the authorisation's name and data lengths, unused, then name and data, each padded to 4.
QByteArray xSetupRequest(int major, const QByteArray& authName, const QByteArray& authData)
{
    QByteArray setup(12, 0);
    setup[0] = 'l';
    const auto put16 = [&setup](int at, int value) {
        setup[at] = char(value & 0xff);
        setup[at + 1] = char((value >> 8) & 0xff);
    };
    put16(2, major);
    put16(6, authName.size());
    put16(8, authData.size());
    for (const QByteArray& part : {authName, authData}) {
        setup += part;
        setup += QByteArray((4 - part.size() % 4) % 4, 0);
    }
    return setup;
}

// What to do with a connection to an X server once made: its result is the probe's.
using UseConnection = std::function<Probe(Socket&)>;

// error tells why a server was unreachable.
Probe reach(const sockaddr* address, socklen_t length, Deadline deadline, const UseConnection& use,
            int* error)
{
    Socket socket;
    const Probe connected = socket.connectTo(address, length, deadline);
    if (error)
        *error = connected == Probe::Unreachable ? errno : 0;
    if (connected != Probe::Answers)
        return connected;
    return use(socket);
}

Probe reachUnixSocket(const QByteArray& name, bool abstract, Deadline deadline, const UseConnection& use,
                      int* error)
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
    return reach(reinterpret_cast<const sockaddr*>(&address), length, deadline, use, error);
}

Probe reachTcp(QByteArray host, const QByteArray& protocol, int display, Deadline deadline,
               const UseConnection& use)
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
        result = reach(a->ai_addr, a->ai_addrlen, deadline, use, nullptr);
    ::freeaddrinfo(addresses);
    return result;
}

// Reaches the X server of DISPLAY value display as libxcb does, and hands the connection to use.
// number: the display's number, -1 when the value names none.
Probe reachXServer(const QByteArray& display, Deadline deadline, const UseConnection& use, int* number)
{
    *number = -1;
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
    const int n = numbers.value(0).toInt(&numeric);
    bool screenNumeric = numbers.size() == 1;
    if (numbers.size() == 2)
        numbers[1].toUInt(&screenNumeric);
    if (!numeric || n < 0 || !screenNumeric)
        return Probe::Unreachable;
    *number = n;

    if (protocol != "unix" && !host.isEmpty() && host != "unix")
        return reachTcp(host, protocol, n, deadline, use);
    if (!protocol.isEmpty() && protocol != "unix")
        return Probe::Unreachable;
    // The abstract socket first; the socket file only when no server holds that name.
    const QByteArray socketName = "/tmp/.X11-unix/X" + QByteArray::number(n);
    int error = 0;
    Probe result = reachUnixSocket(socketName, true, deadline, use, &error);
    if (result != Probe::Unreachable || (error != ENOENT && error != ECONNREFUSED))
        return result;
    result = reachUnixSocket(socketName, false, deadline, use, &error);
    if (result == Probe::Unreachable && protocol.isEmpty() && host.isEmpty())
        result = reachTcp(QByteArray(), protocol, n, deadline, use);
    return result;
}

} // namespace

std::chrono::milliseconds busyAnswerLimit()
{
    return g_busyAnswerLimit.value();
}

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetBusyAnswerLimit(std::chrono::milliseconds limit)
{
    g_busyAnswerLimit.setForTests(limit);
}

} // namespace test
#endif

Bounds boundsWithin(Deadline limit)
{
    return {std::min(limit, Clock::now() + kAnswerTimeout), limit};
}

AnswerBound::AnswerBound(int fd, const Bounds& bounds)
    : m_server(localPeer(fd)), m_before(activityOf(m_server)),
      m_deadline(std::min(bounds.first, bounds.limit)), m_limit(bounds.limit)
{
}

bool AnswerBound::extend()
{
    const Activity now = activityOf(m_server);
    if (!workedBetween(m_before, now) || Clock::now() >= m_limit)
        return false;
    m_before = now;
    m_deadline = std::min(m_limit, Clock::now() + kAnswerTimeout);
    return true;
}

// Version 0.0 with no authorisation: the server answers it with "Failed" (protocol version
// mismatch) and closes.
Probe probeXServer(const QByteArray& display, const Bounds& bounds)
{
    int number = -1;
    const QByteArray setup = xSetupRequest(0, QByteArray(), QByteArray());
    return reachXServer(
        display, bounds.first,
        [&](Socket& socket) {
            XSetup status = XSetup::Malformed;
            return askXServer(socket, setup, bounds, &status);
        },
        &number);
}

XSocket connectXServer(const QByteArray& display, Deadline deadline)
{
    XSocket connected;
    connected.reached = reachXServer(
        display, deadline,
        [&connected](Socket& socket) {
            connected.fd = socket.release();
            return Probe::Answers;
        },
        &connected.display);
    return connected;
}

Probe setUpXClient(int fd, const QByteArray& authName, const QByteArray& authData, const Bounds& bounds)
{
    Socket socket(fd);
    XSetup status = XSetup::Malformed;
    const Probe answered = askXServer(socket, xSetupRequest(11, authName, authData), bounds, &status);
    socket.release();
    if (answered != Probe::Answers)
        return answered;
    return status == XSetup::Accepted ? Probe::Answers : Probe::Closed;
}

Probe probeCompositor(const QByteArray& path, const Bounds& bounds)
{
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return Probe::Unreachable;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    Socket socket;
    const Probe connected =
        socket.connectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, bounds.first);
    if (connected != Probe::Answers)
        return connected;
    // wl_display (object 1), request 0 (sync) of 12 bytes, new wl_callback id 2; in host byte order.
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    QByteArray events;
    return socket.ask(sync, sizeof sync, bounds, judgeCompositor, nullptr, &events);
}

} // namespace pemberly
