#include "vela/StreamPipeLine.h"

#include <keelson/ClockWatch.h>
#include <keelson/TimeUtil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace Vela {
namespace Base {
namespace {

constexpr size_t kReadChunk = 256 * 1024;

// Real milliseconds to wait for a deadline on Keelson's clock. On the tests' virtual clock the wait
// may end with the deadline not reached; the clock watcher wakes the wait whenever the clock moves.
int msUntil(int64_t deadline)
{
    const int64_t left = deadline - TimeUtil::TickMs();
    return left <= 0 ? 0 : int(std::min<int64_t>(left, 1 << 30));
}

void drain(int eventFd)
{
    uint64_t count;
    while (::read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

sockaddr_un address(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// A socket left by a process that ended is removed; a live one, or any other file, is not.
bool clearStale(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(st.st_mode))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const sockaddr_un a = address(path);
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(probe);
    return !live && ::unlink(path.c_str()) == 0;
}

} // namespace

CStreamPipeLine::CStreamPipeLine(const std::string& name, int mode, CListener* listener, int stallTimeoutMs)
    : m_path(socketPath(name)), m_mode(mode), m_listener(listener), m_stallMs(std::max(1, stallTimeoutMs))
{
    if (m_path.empty() || !clearStale(m_path))
        return;
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(m_path);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 1) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    m_clockMoved = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0 || m_clockMoved < 0) {
        ::close(m_listen);
        ::unlink(m_path.c_str());
        m_listen = -1;
        return;
    }
    m_clockWatcher = keelson::AddClockWatcher([fd = m_clockMoved] {
        const uint64_t one = 1;
        // Non-blocking: a counter that is already set wakes the thread just as well.
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    });
    m_thread = std::thread(&CStreamPipeLine::run, this);
}

CStreamPipeLine::~CStreamPipeLine()
{
    if (m_clockWatcher)
        keelson::RemoveClockWatcher(m_clockWatcher);
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(m_path.c_str());
    }
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_clockMoved >= 0)
        ::close(m_clockMoved);
}

void CStreamPipeLine::run()
{
    for (;;) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (!(fds[1].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Only a producer running as the same user may feed the pipeline.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid())
            serve(client);
        ::close(client);
    }
}

// Reads until the producer goes away, stalls or the pipeline stops. In message mode a block is handed
// over only once all its bytes are in; the bytes of an unfinished block are dropped with the
// connection. The stall clock restarts after each block has been handed over, so the listener's own
// time never counts against the producer. The stall time runs on Keelson's clock.
void CStreamPipeLine::serve(int client)
{
    std::vector<uint8_t> block;
    uint8_t head[4];
    size_t headHave = 0;
    size_t have = 0;
    std::vector<uint8_t> chunk(kReadChunk);
    int64_t deadline = TimeUtil::TickMs() + m_stallMs;
    for (;;) {
        pollfd fds[3] = {{m_wake, POLLIN, 0}, {client, POLLIN, 0}, {m_clockMoved, POLLIN, 0}};
        const int ready = ::poll(fds, 3, msUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            return; // stopping: the listener is not told
        if (fds[2].revents)
            drain(m_clockMoved);
        if (TimeUtil::TickMs() >= deadline) {
            std::fprintf(stderr, "vela: producer on %s sent no %s for %d ms%s; dropped\n", m_path.c_str(),
                         m_mode == ModeMessages ? "whole block" : "data", m_stallMs,
                         headHave > 0 ? ", stalled inside a block" : "");
            break;
        }
        if (!fds[1].revents)
            continue;
        const ssize_t n = ::recv(client, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (m_mode != ModeMessages) {
            if (m_listener)
                m_listener->onStreamData(0, chunk.data(), int(n));
            deadline = TimeUtil::TickMs() + m_stallMs;
            continue;
        }
        size_t at = 0;
        bool bad = false;
        while (at < size_t(n)) {
            if (headHave < 4) {
                head[headHave++] = chunk[at++];
                if (headHave == 4) {
                    const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 |
                                            uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
                    if (length > kMaxBlock) {
                        bad = true;
                        break;
                    }
                    block.resize(length);
                    have = 0;
                }
            }
            if (headHave == 4) {
                const size_t take = std::min(block.size() - have, size_t(n) - at);
                std::memcpy(block.data() + have, chunk.data() + at, take);
                have += take;
                at += take;
                if (have == block.size()) {
                    if (m_listener)
                        m_listener->onStreamData(0, block.data(), int(block.size()));
                    headHave = 0;
                    deadline = TimeUtil::TickMs() + m_stallMs;
                }
            }
        }
        if (bad)
            break;
    }
    if (m_listener)
        m_listener->onStreamClosed();
}

} // namespace Base
} // namespace Vela
