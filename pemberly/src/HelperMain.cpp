// PemberlyDialog, the device dialog's own process (HelperProcess.h): Qt connects to the display
// server here, shows the dialog and writes what happens on the caller's pipe (HelperProtocol.h).
// Whatever a display server does to this process (holds it, or has Xlib end it) reaches the caller
// only as an answer that does not come. It never outlives its caller: the kernel ends it when the
// caller goes (PR_SET_PDEATHSIG, set before anything else), and until its dialog shows it ends
// itself at its own bound, so that a server that holds it can hold it only that long.
#include "CaptureDevices.h"
#include "DlgDevList.h"
#include "HeldXConnection.h"
#include "HelperProtocol.h"
#include "PersonSees.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace pemberly;

namespace {

bool sendToCaller(const QByteArray& bytes)
{
    for (int sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(helper::kAnswerFd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

// Ends this process after milliseconds (SIGALRM at its default); 0 stops that.
void endAfter(long long milliseconds)
{
    itimerval timer{};
    timer.it_value.tv_sec = time_t(milliseconds / 1000);
    timer.it_value.tv_usec = suseconds_t(milliseconds % 1000 * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Tells the caller once the dialog's window is on the screen: the display server has mapped it
// and asked for it to be drawn. From then on the person decides, without a bound.
class ShownReport : public QObject
{
public:
    explicit ShownReport(QWindow* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_sent && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            endAfter(0);
            m_sent = sendToCaller(QByteArray(1, helper::kShown));
        }
        return false;
    }

private:
    bool m_sent = false;
};

QByteArray answerFor(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    if (uint32_t(utf8.size()) > helper::kMaxNameBytes)
        utf8.clear(); // no device has such a name: nothing chosen
    QByteArray answer(1, helper::kAnswer);
    for (size_t i = 0; i < helper::kLengthBytes; ++i)
        answer.append(char((uint32_t(utf8.size()) >> (8 * i)) & 0xff));
    return answer + utf8;
}

// Qt's messages, one line each, on descriptor 2, which the library passes on. Its banner for a
// platform that does not start tells the user of a program that is not Qt's to reinstall it: the
// library says what happened instead.
void passOn(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QByteArray text = message.toUtf8();
    if (type == QtFatalMsg && text.startsWith("This application failed to start"))
        text = "no Qt platform starts for the device dialog (QT_QPA_PLATFORM \"" +
               qgetenv("QT_QPA_PLATFORM") + "\")";
    text += '\n';
    (void)!::write(STDERR_FILENO, text.constData(), size_t(text.size()));
}

// A number argument, or -1.
long long numberOf(const char* argument)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(argument, &end, 10);
    return errno == 0 && end != argument && *end == 0 && value > 0 ? value : -1;
}

int kindOf(const char* argument)
{
    if (std::strcmp(argument, helper::kVideoArgument) == 0)
        return VideoInput;
    if (std::strcmp(argument, helper::kAudioArgument) == 0)
        return AudioInput;
    return -1;
}

// The call this process serves, from its arguments (HelperProtocol.h).
struct Call
{
    int kind = -1;
    long long caller = -1;
    long long boundMs = -1;
};

Call callOf(int argc, char* argv[])
{
    Call call;
    if (argc == 4) {
        call.kind = kindOf(argv[1]);
        call.caller = numberOf(argv[2]);
        call.boundMs = numberOf(argv[3]);
    }
    return call;
}

// Tied to the caller: this process ends when the caller does, and until the dialog shows, at its
// own bound. False when the caller has gone already.
bool tieToCaller(const Call& call)
{
    // A caller gone before the death signal was set up has left this process to another parent.
    if (::getppid() != pid_t(call.caller))
        return false;
    endAfter(call.boundMs);
    return true;
}

// What a helper does before Qt starts, whatever the caller left it.
void prepareProcess()
{
    // Qt ends this process with abort() where no platform starts: that leaves no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::fcntl(helper::kAnswerFd, F_SETFD, FD_CLOEXEC); // nothing this process starts holds the pipe
    // A caller gone: the answer's write fails instead of ending this process.
    ::signal(SIGPIPE, SIG_IGN);
    qInstallMessageHandler(passOn);
}

// Shows the dialog on the platform Qt has started and answers the caller; never returns.
[[noreturn]] void showAndAnswer(int kind)
{
    const QByteArray platform = QGuiApplication::platformName().toLatin1();
    if (!PersonSees(platform)) {
        qWarning("Pemberly: no device dialog, nobody sees the platform \"%s\"; nothing chosen",
                 platform.constData());
        ::_exit(3);
    }
    // The caller gone (its end of the pipe closed): nobody waits for this dialog any more.
    QSocketNotifier callerGone(helper::kAnswerFd, QSocketNotifier::Read);
    QObject::connect(&callerGone, &QSocketNotifier::activated, [] { ::_exit(4); });

    DlgDevList dialog(kind);
    dialog.winId(); // its window, to watch
    ShownReport report(dialog.windowHandle());
    dialog.exec();
    // Ends at once: whatever Qt would still say to the display server on the way out is of no use.
    ::_exit(sendToCaller(answerFor(dialog.device())) ? 0 : 5);
}

} // namespace

int main(int argc, char* argv[])
{
    // First: a caller that goes from now on takes this process with it, wherever it waits.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const Call call = callOf(argc, argv);
    if (call.kind < 0 || call.caller < 0 || call.boundMs < 0 || ::fcntl(helper::kAnswerFd, F_GETFD) < 0) {
        std::fprintf(stderr,
                     "usage: %s video|audio CALLER-PID BOUND-MS, with the pipe to the dialog library as "
                     "descriptor %d; the dialog library starts it\n",
                     argv[0], helper::kAnswerFd);
        return 2;
    }
    if (!tieToCaller(call))
        ::_exit(6);
    prepareProcess();
    // A VNC platform serves any viewer on the network, without a password, and nobody in front
    // of the caller: not even started.
    if (ListensForViewers(qgetenv("QT_QPA_PLATFORM"))) {
        qWarning("Pemberly: no device dialog, nobody sees the platform \"vnc\"; nothing chosen");
        ::_exit(3);
    }
    // Qt reads no options from the caller's side: only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    HeldXConnection held;
    QApplication app(qtArgc, qtArgv);
    held.release(); // Qt's connection now keeps the server from resetting
    showAndAnswer(call.kind);
}
