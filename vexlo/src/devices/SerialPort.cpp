/*
 * Opens a serial node, configures it raw through termios and holds it with exclusive access until
 * close, which the destructor also calls.
 */
#include "SerialPort.h"

#include "CheckedOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vexlo {

bool SerialPort::open(const std::string& node)
{
    if (m_fd >= 0 && node == m_node)
        return true;
    close();
    // Opened without waiting for the modem's carrier; blocking again once it is known to be a tty.
    const int fd = openChecked(node, O_RDWR, deviceNode());
    if (fd < 0)
        return false;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return false;
    }
    // IXOFF is saved before cfmakeraw and put back after the flow flags are cleared, so input flow
    // control stays as the driver had it.
    const tcflag_t inputXonXoff = t.c_iflag & IXOFF;
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_iflag |= inputXonXoff;
    // With VMIN and VTIME at 0, read returns at once with whatever has arrived, or 0 when nothing
    // has.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    m_node = node;
    return true;
}

void SerialPort::close()
{
    // TIOCNXCL releases the exclusive hold before the descriptor is closed.
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    m_node.clear();
}

size_t SerialPort::write(const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (m_fd >= 0 && done < n) {
        const ssize_t r = ::write(m_fd, data + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        // An error other than EINTR, or a write of 0 bytes, ends the loop with a partial count.
        if (r <= 0)
            break;
        done += size_t(r);
    }
    if (m_fd >= 0)
        ::tcdrain(m_fd);
    return done;
}

long SerialPort::read(uint8_t* data, size_t n)
{
    if (m_fd < 0)
        return -1;
    ssize_t r;
    do {
        r = ::read(m_fd, data, n);
    } while (r < 0 && errno == EINTR);
    return long(r);
}

} // namespace vexlo
