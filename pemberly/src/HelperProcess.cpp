#include "HelperProcess.h"

#include "CaptureDevices.h"
#include "HelperLog.h"
#include "HelperProtocol.h"

#ifdef VISTRO_TEST_CONTROL
#include "PemberlyTestControl.h"
#endif

#include <QList>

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
#include <vector>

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
    ~HelperChild()
    {
        end();
        if (m_log >= 0)
            ::close(m_log);
    }

    // 0 once started, else the error (errno) that kept it from starting.
    int start(const QByteArray& program, const QList<QByteArray>& helperArguments);

    // The read ends of the helper's pipe and of its descriptor 2 (non-blocking).
    int answer() const { return m_answer; }
    int log() const { return m_log; }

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
    int m_log = -1;
    QByteArray m_ended;
};

// fd itself when above 2, else a copy of it above 2 (the original closed): a caller with 0, 1 or 2
// closed would have the pipe take that number, which the helper's own 0-2 must not be.
int aboveStdio(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// A pipe, both ends close-on-exec and above 2; the write end above kAnswerFd too, because a dup2
// onto its own number would leave it close-on-exec.
bool helperPipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd = aboveStdio(ends[0]);
    writeEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, helper::kAnswerFd + 1);
    ::close(ends[1]);
    if (readEnd >= 0 && writeEnd >= 0)
        return true;
    for (const int fd : {readEnd, writeEnd}) {
        if (fd >= 0)
            ::close(fd);
    }
    return false;
}

int HelperChild::start(const QByteArray& program, const QList<QByteArray>& helperArguments)
{
    int answerWrite = -1;
    int logWrite = -1;
    if (!helperPipe(m_answer, answerWrite))
        return errno;
    if (!helperPipe(m_log, logWrite)) {
        const int error = errno;
        ::close(answerWrite);
        return error;
    }
    ::fcntl(m_log, F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // Its 0-2 always open, none of them the caller's: what it says comes to us (HelperLog.h).
    ::posix_spawn_file_actions_adddup2(&actions, answerWrite, helper::kAnswerFd);
    ::posix_spawn_file_actions_adddup2(&actions, logWrite, STDERR_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, helper::kAnswerFd + 1);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QList<QByteArray> strings = QList<QByteArray>{program} + helperArguments;
    std::vector<char*> arguments;
    for (QByteArray& string : strings)
        arguments.push_back(string.data());
    arguments.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn starts the program without running anything of the caller's in the new process
    // (no fork handlers), safe in a caller with threads, and tells when the program did not start.
    // The helper ends itself when the thread that started it ends (PR_SET_PDEATHSIG, HelperMain.cpp),
    // not only the process: this one waits in the call until the helper is reaped, so it outlives
    // the helper unless the caller goes, which must end the helper too.
    const int error =
        ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(answerWrite);
    ::close(logWrite);
    if (error != 0)
        return error;
    m_pid = pid;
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
// bound; and passes on what the helper writes meanwhile.
Heard listen(const HelperChild& child, Answer& answer, HelperLog& log, Clock::time_point shownBy)
{
    int logPipe = child.log();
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
        pollfd ready[2] = {{child.answer(), POLLIN, 0}, {logPipe, POLLIN, 0}};
        const int polled = ::poll(ready, logPipe >= 0 ? 2 : 1, timeout);
        if (polled < 0 && errno != EINTR)
            return Heard::Ended;
        if (polled <= 0)
            continue; // a signal of the caller's, or the time: looked at again above
        if (logPipe >= 0 && ready[1].revents != 0 && !log.drain(logPipe))
            logPipe = -1; // its end: the helper has ended, or closed its 2
        if (ready[0].revents == 0)
            continue;
        char bytes[4096];
        const ssize_t n = ::read(child.answer(), bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return Heard::Ended;
        if (n > 0 && !answer.take(bytes, size_t(n)))
            return Heard::Malformed;
    }
}

// The helper beside this library's own file (symbolic links resolved), found when the library is
// loaded: a library loaded by a relative name ("./libPemberly.so", or through LD_LIBRARY_PATH=.)
// knows that name only, which means another folder once the caller has changed its own. Empty when
// the folder is not known then; never relative.
QByteArray helperPathAtLoad()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&helperPathAtLoad), &info) == 0 || !info.dli_fname)
        return QByteArray();
    char* real = ::realpath(info.dli_fname, nullptr);
    const QByteArray file(real ? real : "");
    std::free(real);
    const int slash = file.lastIndexOf('/');
    if (!file.startsWith('/') || slash < 0)
        return QByteArray();
    return file.left(slash + 1) + helper::kProgram;
}

const QByteArray g_helperPath = helperPathAtLoad();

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
    return g_helperPath;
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
    // The helper's own bound, for when we are gone: ours, and the time it takes to end it.
    const auto helperBound = shownBound() + helper::kOwnBoundSlack;
    const QList<QByteArray> arguments{kind == AudioInput ? helper::kAudioArgument : helper::kVideoArgument,
                                      QByteArray::number(qint64(::getpid())),
                                      QByteArray::number(qint64(helperBound.count()))};
    HelperChild child;
    if (const int error = child.start(program, arguments)) {
        qWarning("Pemberly: no device dialog, its helper \"%s\" does not start: %s; nothing chosen",
                 program.constData(), ::strerror(error));
        return std::nullopt;
    }
    Answer answer;
    HelperLog log;
    const Heard heard = listen(child, answer, log, shownBy);
    const QByteArray ended = child.end();
    log.drain(child.log());
    log.finish();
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
