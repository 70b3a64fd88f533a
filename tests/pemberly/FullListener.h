#pragma once
#include <QString>
#include <QVector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace displayservers {

// A listener of this process whose backlog is full, so that no further connection to it is made,
// on the abstract socket of an X display or on the loopback TCP port of one (6000 + n); it never
// accepts. The connections that filled it are held.
class FullListener
{
public:
    FullListener() = default;
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    ~FullListener()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // ":n" or "127.0.0.1:n"; empty when every number tried is taken or the backlog did not fill.
    QString listenAsXDisplay(bool tcp)
    {
        for (int n = 7300; n < 7400 && m_listener < 0; ++n) {
            if (bind(tcp, n) && ::listen(m_listener, 0) == 0 && fill(tcp, n))
                return tcp ? QStringLiteral("127.0.0.1:%1").arg(n) : QStringLiteral(":%1").arg(n);
            if (m_listener >= 0)
                ::close(m_listener);
            m_listener = -1;
        }
        return QString();
    }

    int fillers() const { return m_fillers.size(); }

    // The connections it has queued: an accept takes each at once.
    int queued()
    {
        ::fcntl(m_listener, F_SETFL, O_NONBLOCK);
        int count = 0;
        for (int fd; (fd = ::accept(m_listener, nullptr, nullptr)) >= 0; ++count)
            ::close(fd);
        return count;
    }

private:
    bool address(bool tcp, int n, sockaddr_storage* storage, socklen_t* length)
    {
        *storage = sockaddr_storage{};
        if (tcp) {
            auto* in = reinterpret_cast<sockaddr_in*>(storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(uint16_t(6000 + n));
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            *length = sizeof *in;
            return true;
        }
        auto* un = reinterpret_cast<sockaddr_un*>(storage);
        un->sun_family = AF_UNIX;
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
        std::memcpy(un->sun_path + 1, name.constData(), size_t(name.size())); // abstract: a 0 byte first
        *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        return true;
    }

    bool bind(bool tcp, int n)
    {
        sockaddr_storage storage;
        socklen_t length = 0;
        address(tcp, n, &storage, &length);
        m_listener = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    }

    // A Unix listener refuses at once (EAGAIN) once its backlog is full; a TCP one drops the
    // handshakes past it, and with a backlog of 0 it is full once one connection waits.
    bool fill(bool tcp, int n)
    {
        sockaddr_storage storage;
        socklen_t length = 0;
        address(tcp, n, &storage, &length);
        for (int attempt = 0; attempt < 64; ++attempt) {
            const int fd =
                ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | (tcp ? 0 : SOCK_NONBLOCK), 0);
            if (fd < 0)
                return false;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
                const bool full = !tcp && errno == EAGAIN;
                ::close(fd);
                return full;
            }
            m_fillers.append(fd);
            if (tcp)
                return true;
        }
        return false;
    }

    int m_listener = -1;
    QVector<int> m_fillers;
};

} // namespace displayservers
