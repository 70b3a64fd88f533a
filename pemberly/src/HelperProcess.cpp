#include "HelperProcess.h"

#include "CaptureDevices.h"
#include "HelperProtocol.h"

#ifdef VISTRO_TEST_CONTROL
#include "PemberlyTestControl.h"
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pemberly {
namespace {

using Clock = std::chrono::steady_clock;

TestableTime g_shownBound(kShownBound);

QByteArray seconds(std::chrono::milliseconds time)
{
    return QByteArray::number(double(time.count()) / 1000.0, 'g', 6) + " s";
}

// The helper's process: started with nothing of the caller's but its environment, and ended and
// reaped, by its own pid, at the end of the scope at the latest.
class HelperChild
{
public:
    HelperChild() = default;
    HelperChild(const HelperChild&) = delete;
    HelperChild& operator=(const HelperChild&) = delete;
    ~HelperChild() { end(); }

    // 0 once started, else the error (errno) that kept it from starting.
    int start(const QByteArray& program, const char* kindArgument);

    // The read end of the helper's pipe.
    int answer() const { return m_answer; }

    // Ends the helper, unless it has ended already, and reaps it; how it ended, for the log.
    QByteArray end();

private:
    bool signal(int number) const;
    QByteArray reap();

    pid_t m_pid = -1;
    // The process itself, not its number: once the caller has reaped it (a caller may reap every
    // child) the number may be another process's, which must never get our signal.
    int m_pidfd = -1;
    int m_answer = -1;
    QByteArray m_ended;
};

int HelperChild::start(const QByteArray& program, const char* kindArgument)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    // The write end goes to kAnswerFd in the helper: from a number above it, because a dup2 onto its
    // own number would leave it close-on-exec.
    const int writeEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, helper::kAnswerFd + 1);
    const int dupError = errno;
    ::close(ends[1]);
    if (writeEnd < 0) {
        ::close(ends[0]);
        return dupError;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd, helper::kAnswerFd);
    // Its log goes where the caller's goes; nothing else of the caller's reaches it.
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0)
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, helper::kAnswerFd + 1);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray path = program;
    QByteArray kind = kindArgument;
    char* arguments[] = {path.data(), kind.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn starts the program without running anything of the caller's in the new process
    // (no fork handlers), safe in a caller with threads, and tells when the program did not start.
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(writeEnd);
    if (error != 0) {
        ::close(ends[0]);
        return error;
    }
    m_pid = pid;
    m_answer = ends[0];
    // Without a pidfd (a kernel before 5.3, or the helper already reaped by the caller), end()
    // signals the number only while it is still our child's.
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

bool HelperChild::signal(int number) const
{
    if (m_pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_pidfd, number, nullptr, 0) == 0;
    // Not reaped yet (running or a zombie): the number is still the helper's.
    siginfo_t info{};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return ::kill(m_pid, number) == 0;
}

QByteArray HelperChild::reap()
{
    siginfo_t info{};
    int result = 0;
    do {
        result = m_pidfd >= 0 ? ::waitid(P_PIDFD, id_t(m_pidfd), &info, WEXITED)
                              : ::waitid(P_PID, id_t(m_pid), &info, WEXITED);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return "reaped by the caller"; // or SIGCHLD ignored: the kernel reaped it
    if (info.si_code == CLD_EXITED)
        return "exit code " + QByteArray::number(info.si_status);
    return "signal " + QByteArray::number(info.si_status) + " (" + QByteArray(::strsignal(info.si_status)) +
           ")";
}

QByteArray HelperChild::end()
{
    if (m_pid > 0) {
        // Whatever the helper does now is of no use to the call: it has answered, ended, or failed.
        signal(SIGKILL);
        m_ended = reap();
        m_pid = -1;
    }
    for (int* fd : {&m_pidfd, &m_answer}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    return m_ended;
}

// What the helper has said so far (HelperProtocol.h).
class Answer
{
public:
    // Takes the next bytes; false once they are not what the helper says.
    bool take(const char* bytes, size_t size)
    {
        m_bytes.append(bytes, int(size));
        return parse();
    }
    bool shown() const { return m_shown; }
    bool complete() const { return m_complete; }
    QString name() const { return m_name; }

private:
    bool parse()
    {
        int at = 0;
        if (!m_bytes.isEmpty() && m_bytes[0] == helper::kShown) {
            m_shown = true;
            at = 1;
        }
        if (at == m_bytes.size())
            return true;
        if (m_bytes[at] != helper::kAnswer)
            return false;
        const int lengthAt = at + 1;
        if (m_bytes.size() < lengthAt + int(helper::kLengthBytes))
            return true;
        uint32_t length = 0;
        for (size_t i = 0; i < helper::kLengthBytes; ++i)
            length |= uint32_t(uchar(m_bytes[lengthAt + int(i)])) << (8 * i);
        if (length > helper::kMaxNameBytes)
            return false;
        const int nameAt = lengthAt + int(helper::kLengthBytes);
        if (m_bytes.size() < nameAt + int(length))
            return true;
        if (m_bytes.size() > nameAt + int(length))
            return false; // nothing follows an answer
        m_name = QString::fromUtf8(m_bytes.constData() + nameAt, int(length));
        m_complete = true;
        return true;
    }

    QByteArray m_bytes;
    bool m_shown = false;
    bool m_complete = false;
    QString m_name;
};

enum class Heard
{
    Answered,
    Ended,     // the pipe ended, or was read in error, before a whole answer
    Malformed, // it said what the helper never says
    NotShown,  // nothing shown within the bound
};

// Reads the helper's pipe until a whole answer, its end, or, while the dialog has not shown, the
// bound.
Heard listen(int pipe, Answer& answer, Clock::time_point shownBy)
{
    for (;;) {
        if (answer.complete())
            return Heard::Answered;
        int timeout = -1;
        if (!answer.shown()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(shownBy - Clock::now());
            if (left.count() <= 0)
                return Heard::NotShown;
            timeout = int(std::min<long long>(left.count(), 60 * 60 * 1000));
        }
        pollfd ready{pipe, POLLIN, 0};
        const int polled = ::poll(&ready, 1, timeout);
        if (polled < 0 && errno != EINTR)
            return Heard::Ended;
        if (polled <= 0)
            continue; // a signal of the caller's, or the time: looked at again above
        char bytes[4096];
        const ssize_t n = ::read(pipe, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return Heard::Ended;
        if (n > 0 && !answer.take(bytes, size_t(n)))
            return Heard::Malformed;
    }
}

} // namespace

#ifdef VISTRO_TEST_CONTROL
namespace test {

void SetShownBound(std::chrono::milliseconds bound)
{
    g_shownBound.setForTests(bound);
}

} // namespace test
#endif

std::chrono::milliseconds shownBound()
{
    return g_shownBound.value();
}

QByteArray HelperPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&HelperPath), &info) == 0 || !info.dli_fname)
        return QByteArray();
    // The helper stands beside the library's file itself, wherever links to it are.
    char* real = ::realpath(info.dli_fname, nullptr);
    const QByteArray file = real ? QByteArray(real) : QByteArray(info.dli_fname);
    std::free(real);
    const int slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return file.left(slash + 1) + helper::kProgram;
}

std::optional<QString> ShowInHelper(int kind)
{
    const QByteArray program = HelperPath();
    if (program.isEmpty()) {
        qWarning("Pemberly: no device dialog, the folder of its helper %s is not known; nothing chosen",
                 helper::kProgram);
        return std::nullopt;
    }
    const Clock::time_point shownBy = Clock::now() + shownBound();
    HelperChild child;
    if (const int error =
            child.start(program, kind == AudioInput ? helper::kAudioArgument : helper::kVideoArgument)) {
        qWarning("Pemberly: no device dialog, its helper \"%s\" does not start: %s; nothing chosen",
                 program.constData(), ::strerror(error));
        return std::nullopt;
    }
    Answer answer;
    const Heard heard = listen(child.answer(), answer, shownBy);
    const QByteArray ended = child.end();
    switch (heard) {
    case Heard::Answered:
        return answer.name();
    case Heard::NotShown:
        qWarning("Pemberly: no device dialog, the display showed nothing within %s; its helper was ended; "
                 "nothing chosen",
                 seconds(shownBound()).constData());
        break;
    case Heard::Ended:
        if (answer.shown())
            qWarning("Pemberly: the device dialog ended without an answer (its helper: %s); nothing chosen",
                     ended.constData());
        else
            qWarning("Pemberly: no device dialog, its helper ended before showing it (%s); nothing chosen",
                     ended.constData());
        break;
    case Heard::Malformed:
        qWarning("Pemberly: the device dialog's helper \"%s\" answered what it never says; nothing chosen",
                 program.constData());
        break;
    }
    return std::nullopt;
}

} // namespace pemberly
