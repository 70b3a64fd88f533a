/*
 * Plays the camera's side of the serial update on a pseudo-terminal. The constructor opens the
 * master, keeps the slave open and starts run on its own thread. run polls the master and a wake
 * pipe, appends what arrives under m_lock and calls process, which acts once the preamble and then
 * the announced image are in. Each pass notifies m_changed, and the wait methods sleep on it until
 * their condition holds or the board hung up. The destructor wakes the thread through the pipe and
 * joins it before closing any descriptor.
 */
#include "PtyBoard.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyBoard::PtyBoard(Mode mode, std::string answer) : m_mode(mode), m_answer(std::move(answer))
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // On any failure m_master is left at -1 and no thread is started, which ok() reports; the
    // destructor then closes only the descriptors that were opened.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || pipe(m_wake) != 0) {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return;
    }
    m_port = ptsname(m_master);
    // Non-blocking, so a read never stalls the thread while it holds m_lock.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The board keeps its own end open, so the master never sees a hang-up between the updater's
    // opens.
    m_slave = ::open(m_port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Started last, once every descriptor the thread uses is set.
    m_thread = std::thread(&PtyBoard::run, this);
}

PtyBoard::~PtyBoard()
{
    if (m_thread.joinable()) {
        // Any byte on the pipe makes run's poll return with fds[0] set, so the join cannot hang.
        const char stop = 0;
        (void)::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void PtyBoard::run()
{
    for (;;) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Read under the lock because process can set m_master to -1. poll ignores a negative
            // descriptor, so after a hang-up only the wake pipe is watched.
            fds[1].fd = m_master;
        }
        // Blocks until the updater writes or the test ends; no time-out.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_master >= 0 && (fds[1].revents & POLLIN)) {
            unsigned char buf[65536];
            // At most 64 KiB per pass; the rest stays readable and poll reports it on the next
            // pass.
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                m_received.insert(m_received.end(), buf, buf + n);
                process();
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            m_changed.notify_all();
            return;
        }
        m_changed.notify_all();
    }
}

void PtyBoard::process()
{
    // Acts only once all 69 preamble bytes are in, and never again after answering or hanging up.
    if (m_received.size() < 69 || m_answered || m_hungUp)
        return;
    // Hang-up mode closes both ends at once, so the updater's next write to the port fails.
    if (m_mode == Mode::HangUpAfterPreamble) {
        ::close(m_master);
        ::close(m_slave);
        m_master = -1;
        m_slave = -1;
        m_hungUp = true;
        return;
    }
    const size_t announced = size_t(m_received[2]) | size_t(m_received[3]) << 8 | size_t(m_received[4]) << 16;
    // Bytes 2 to 4 give the length, low byte first, and the check counts 64 of it as already
    // inside the preamble. An announcement of 1000 waits for 69 + 936 = 1005 bytes; one below 64
    // is never answered.
    if (announced < 64 || m_received.size() < 69 + announced - 64)
        return;
    if (m_mode == Mode::Answer) {
        (void)::write(m_master, m_answer.data(), m_answer.size());
        // The terminal layer hands the bytes over to the other side a moment later.
        int pending = 0;
        // Spins until the slave side holds the whole answer, so waitImage returns only when the
        // updater can read it.
        while (::ioctl(m_slave, FIONREAD, &pending) == 0 && size_t(pending) < m_answer.size())
            std::this_thread::yield();
    }
    // Silent mode also reaches this point, without writing anything.
    m_answered = true;
}

void PtyBoard::waitPreamble()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The hang-up term keeps the test from waiting forever on a board that closed its port.
    m_changed.wait(lock, [this] { return m_received.size() >= 69 || m_hungUp; });
}

void PtyBoard::waitImage()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_answered || m_hungUp; });
}

std::vector<unsigned char> PtyBoard::received() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

bool PtyBoard::answered() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answered;
}

bool PtyBoard::hungUp() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hungUp;
}

void PtyBoard::waitFor(size_t n)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this, n] { return m_received.size() >= n || m_hungUp; });
}
