#include "ConnectionWatch.h"

#include "TestableTime.h"

#ifdef VISTRO_TEST_CONTROL
#include "PemberlyTestControl.h"
#endif

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h> // SIOCOUTQ
#include <linux/tcp.h>     // its tcp_info has the bytes received
#include <linux/unix_diag.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace pemberly {
namespace {

TestableTime g_connectFloor{kConnectFloor};
TestableTime g_quietTime{kQuietTime};

// The open descriptors of this process and their inodes: a number closed and opened again since
// the snapshot names another file.
std::map<int, ino_t> openDescriptors()
{
    std::map<int, ino_t> open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return open;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status
        {
        };
        if (end == entry->d_name || *end || fd == own || ::fstat(int(fd), &status) != 0)
            continue;
        open[int(fd)] = status.st_ino;
    }
    ::closedir(folder);
    return open;
}

// A Unix socket's name without the 0 byte that starts an abstract one: libxcb reaches the X server
// through either, under the same name.
QByteArray unixName(const QByteArray& address)
{
    const auto offset = int(offsetof(sockaddr_un, sun_path));
    QByteArray name = address.mid(offset);
    if (name.startsWith('\0'))
        name.remove(0, 1);
    const int nul = name.indexOf('\0');
    return nul >= 0 ? name.left(nul) : name;
}

// The family, port and address of an Internet socket address; empty for other families.
QByteArray inetKey(const QByteArray& address)
{
    sockaddr_storage peer{};
    std::memcpy(&peer, address.constData(), std::min(size_t(address.size()), sizeof peer));
    if (peer.ss_family == AF_INET) {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(peer);
        return QByteArray(reinterpret_cast<const char*>(&in4.sin_family), sizeof in4.sin_family) +
               QByteArray(reinterpret_cast<const char*>(&in4.sin_port), sizeof in4.sin_port) +
               QByteArray(reinterpret_cast<const char*>(&in4.sin_addr), sizeof in4.sin_addr);
    }
    if (peer.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
        return QByteArray(reinterpret_cast<const char*>(&in6.sin6_family), sizeof in6.sin6_family) +
               QByteArray(reinterpret_cast<const char*>(&in6.sin6_port), sizeof in6.sin6_port) +
               QByteArray(reinterpret_cast<const char*>(&in6.sin6_addr), sizeof in6.sin6_addr);
    }
    return QByteArray();
}

bool samePeer(const QByteArray& a, const QByteArray& b)
{
    if (a.size() < int(sizeof(sa_family_t)) || b.size() < int(sizeof(sa_family_t)))
        return false;
    sa_family_t familyA = 0;
    sa_family_t familyB = 0;
    std::memcpy(&familyA, a.constData(), sizeof familyA);
    std::memcpy(&familyB, b.constData(), sizeof familyB);
    if (familyA != familyB)
        return false;
    if (familyA == AF_UNIX)
        return !unixName(a).isEmpty() && unixName(a) == unixName(b);
    const QByteArray key = inetKey(a);
    return !key.isEmpty() && key == inetKey(b);
}

// A Unix socket as the kernel's socket table shows it: its peer's inode and the bytes in its
// receive queue, unread.
struct UnixEntry
{
    bool found = false;
    uint32_t peer = 0;
    uint32_t unread = 0;
};

UnixEntry unixEntry(uint32_t inode)
{
    UnixEntry entry;
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return entry;
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_ino = inode;
    ask.request.udiag_show = UDIAG_SHOW_PEER | UDIAG_SHOW_RQLEN;
    ask.request.udiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char answer[4096];
    ssize_t got = -1;
    // The kernel answers while it takes the request.
    if (::sendto(diag, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof ask))
        got = ::recv(diag, answer, sizeof answer, MSG_DONTWAIT);
    ::close(diag);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (got < ssize_t(NLMSG_LENGTH(sizeof(unix_diag_msg))) || !NLMSG_OK(header, size_t(got)) ||
        header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        return entry;
    const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (message->udiag_ino != inode)
        return entry;
    bool peerShown = false;
    bool queueShown = false;
    size_t left = header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg));
    const auto* attribute = reinterpret_cast<const nlattr*>(reinterpret_cast<const char*>(message) +
                                                            NLMSG_ALIGN(sizeof(unix_diag_msg)));
    while (left >= sizeof(nlattr) && attribute->nla_len >= sizeof(nlattr) && attribute->nla_len <= left) {
        const char* value = reinterpret_cast<const char*>(attribute) + NLA_HDRLEN;
        const size_t size = attribute->nla_len - NLA_HDRLEN;
        if (attribute->nla_type == UNIX_DIAG_PEER && size >= sizeof(uint32_t)) {
            std::memcpy(&entry.peer, value, sizeof entry.peer);
            peerShown = true;
        } else if (attribute->nla_type == UNIX_DIAG_RQLEN && size >= sizeof(unix_diag_rqlen)) {
            unix_diag_rqlen queues{};
            std::memcpy(&queues, value, sizeof queues);
            entry.unread = queues.udiag_rqueue;
            queueShown = true;
        }
        const size_t step = NLA_ALIGN(attribute->nla_len);
        if (step >= left)
            break;
        left -= step;
        attribute = reinterpret_cast<const nlattr*>(reinterpret_cast<const char*>(attribute) + step);
    }
    entry.found = peerShown && queueShown;
    return entry;
}

enum class Waiting
{
    No,       // set up, or the kernel cannot tell
    Yes,      // for (the rest of) its setup reply
    Settling, // as far as the kernel can tell, but the server sent something lately
};

// Over TCP the kernel counts what the client sent (its SYN too, on Linux; a request is 4 bytes at
// least) and tells when it last received anything.
Waiting tcpWaitsForSetup(int fd, int setupSize, bool unread)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    int unacknowledged = 0;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
        ::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
        return Waiting::No;
    if (info.tcpi_bytes_acked + uint64_t(unacknowledged) > uint64_t(setupSize) + 1)
        return Waiting::No; // it has sent requests
    if (unread)
        return Waiting::Settling;
    if (info.tcpi_bytes_received == 0 || info.tcpi_last_data_recv >= uint32_t(quietTime().count()))
        return Waiting::Yes;
    return Waiting::Settling;
}

// Over a Unix socket the kernel shows what the server has not read yet: the setup request alone
// while the client has sent nothing else.
Waiting unixWaitsForSetup(int fd, int setupSize, bool unread)
{
    struct stat status
    {
    };
    if (setupSize <= 0 || ::fstat(fd, &status) != 0)
        return Waiting::No;
    const UnixEntry client = unixEntry(uint32_t(status.st_ino));
    if (!client.found || client.peer == 0)
        return Waiting::No;
    const UnixEntry server = unixEntry(client.peer);
    if (!server.found || server.unread != uint32_t(setupSize))
        return Waiting::No;
    return unread ? Waiting::Settling : Waiting::Yes;
}

// Whether the connection on fd still waits for the server's setup reply, as far as the kernel can
// tell. Bytes the client has not read yet leave it settling: libxcb takes all of a reply it waits
// for, so they are either about to be taken or past a whole reply, with requests to follow.
Waiting waitsForSetup(int fd, int setupSize)
{
    int pending = 0;
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (::ioctl(fd, FIONREAD, &pending) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return Waiting::No;
    if (own.ss_family == AF_INET || own.ss_family == AF_INET6)
        return tcpWaitsForSetup(fd, setupSize, pending != 0);
    return own.ss_family == AF_UNIX ? unixWaitsForSetup(fd, setupSize, pending != 0) : Waiting::No;
}

} // namespace

std::chrono::milliseconds connectFloor()
{
    return g_connectFloor.value();
}

std::chrono::milliseconds quietTime()
{
    return g_quietTime.value();
}

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetConnectFloor(std::chrono::milliseconds floor)
{
    g_connectFloor.setForTests(floor);
}

void SetQuietTime(std::chrono::milliseconds quiet)
{
    g_quietTime.setForTests(quiet);
}

} // namespace test
#endif

ConnectionWatch::ConnectionWatch(const QByteArray& peer, int setupSize, Deadline deadline)
    : m_peer(peer), m_setupSize(setupSize)
{
    if (m_peer.isEmpty())
        return;
    m_before = openDescriptors();
    deadline = std::max(deadline, std::chrono::steady_clock::now() + connectFloor());
    m_thread = std::thread([this, deadline] { watch(deadline); });
}

bool ConnectionWatch::finish()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_over = true;
    }
    m_ended.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_cut > 0;
}

void ConnectionWatch::watch(Deadline deadline)
{
    std::unique_lock<std::mutex> hold(m_lock);
    const auto over = [this] { return m_over; };
    if (m_ended.wait_until(hold, deadline, over))
        return;
    for (;;) {
        const Look look = cutNewConnections();
        m_cut += look.cut;
        if (!look.settling || m_ended.wait_for(hold, quietTime(), over))
            return;
    }
}

ConnectionWatch::Look ConnectionWatch::cutNewConnections() const
{
    Look look;
    for (const auto& [fd, inode] : openDescriptors()) {
        const auto before = m_before.find(fd);
        if (before != m_before.end() && before->second == inode)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue; // not a socket, or not connected
        const QByteArray address(reinterpret_cast<const char*>(&peer),
                                 int(std::min<size_t>(length, sizeof peer)));
        if (!samePeer(address, m_peer))
            continue;
        const Waiting waiting = waitsForSetup(fd, m_setupSize);
        if (waiting == Waiting::Yes && ::shutdown(fd, SHUT_RDWR) == 0)
            ++look.cut;
        look.settling = look.settling || waiting == Waiting::Settling;
    }
    return look;
}

} // namespace pemberly
