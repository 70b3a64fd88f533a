// Answers Pemberly's dialog in its helper program, into which the C test program preloads it
// (LD_PRELOAD). It hooks the helper's QApplication as it is created, and once the dialog is on the
// screen does what PEMBERLY_SCRIPT says: "entries|choose|action", the entries put into the list, the
// one selected (empty: none), and
//   ok, cancel     press the button;
//   late:N         press OK N ms after the helper started;
//   kill, exit     end the helper by SIGKILL, or by exit code 1;
//   close-pipe     close the pipe to the library and leave the dialog open;
//   garble         say on the pipe what the helper never says, and leave the dialog open;
//   overlong       announce an answer longer than any the library takes, and leave the dialog open.
// It appends what it sees to the file PEMBERLY_SCRIPT_LOG: as the helper starts, "pid N", the kind
// of list it was asked for ("kind video", "kind audio"), the
// descriptors it holds ("fds 0,1,2,3") and its signal mask and ignored signals as the kernel shows
// them ("SigBlk: ...", "SigIgn: ..."); and "shown" each time a dialog shows.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// The helper's pipe to the library (HelperProtocol.h).
constexpr int kAnswerFd = 3;

std::chrono::steady_clock::time_point g_started;

void say(const QByteArray& bytes)
{
    (void)!::write(kAnswerFd, bytes.constData(), size_t(bytes.size()));
}

void log(const QByteArray& line)
{
    const QByteArray file = qgetenv("PEMBERLY_SCRIPT_LOG");
    if (file.isEmpty())
        return;
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray text = line + '\n';
    (void)!::write(fd, text.constData(), size_t(text.size()));
    ::close(fd);
}

void act(QWidget* dialog)
{
    const QList<QByteArray> script = qgetenv("PEMBERLY_SCRIPT").split('|');
    const QByteArray action = script.value(2, "ok");
    auto* combo = dialog->findChild<QComboBox*>("comboDevices");
    for (const QByteArray& entry : script.value(0).split(';')) {
        if (!entry.isEmpty())
            combo->addItem(QString::fromUtf8(entry));
    }
    const QString choose = QString::fromUtf8(script.value(1));
    combo->setCurrentIndex(choose.isEmpty() ? -1 : combo->findText(choose));
    if (action == "kill") {
        ::raise(SIGKILL);
    } else if (action == "exit") {
        ::_exit(1);
    } else if (action == "close-pipe") {
        ::close(kAnswerFd);
    } else if (action == "garble") {
        say("Z");
    } else if (action == "overlong") {
        say(QByteArray::fromHex("41ffffffff"));
    } else if (action.startsWith("late:")) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - g_started);
        QTimer::singleShot(std::max(0, action.mid(5).toInt() - int(since.count())), dialog,
                           [dialog] { dialog->findChild<QPushButton*>("buttonOk")->click(); });
    } else {
        dialog->findChild<QPushButton*>(action == "cancel" ? "buttonCancel" : "buttonOk")->click();
    }
}

class Driver : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The dialog's window on the screen, as the helper reports it.
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isExposed() || m_done.contains(window))
            return false;
        QWidget* dialog = QWidget::find(window->winId());
        if (!dialog || dialog->objectName() != "DlgDevList")
            return false;
        m_done << window;
        log("shown");
        QTimer::singleShot(0, dialog, [dialog] { act(dialog); });
        return false;
    }

private:
    QList<QWindow*> m_done;
};

void hook()
{
    qApp->installEventFilter(new Driver(qApp));
}

QByteArray descriptors()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return "unknown";
    std::vector<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != ::dirfd(folder))
            open.push_back(fd);
    }
    ::closedir(folder);
    std::sort(open.begin(), open.end());
    QByteArray list;
    for (const int fd : open)
        list += (list.isEmpty() ? "" : ",") + QByteArray::number(fd);
    return list;
}

// The process's "SigBlk:" and "SigIgn:" lines.
QList<QByteArray> signalLines()
{
    QList<QByteArray> lines;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lines;
    QByteArray status;
    char bytes[4096];
    for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;)
        status.append(bytes, int(n));
    ::close(fd);
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("SigBlk:") || line.startsWith("SigIgn:"))
            lines << line;
    }
    return lines;
}

// Before the helper's own code runs: what it was started with.
__attribute__((constructor)) void started()
{
    g_started = std::chrono::steady_clock::now();
    const QByteArray fds = descriptors();
    log("pid " + QByteArray::number(::getpid()));
    QFile command(QStringLiteral("/proc/self/cmdline"));
    const QList<QByteArray> arguments =
        command.open(QIODevice::ReadOnly) ? command.readAll().split('\0') : QList<QByteArray>();
    log("kind " + arguments.value(1));
    log("fds " + fds);
    for (const QByteArray& line : signalLines())
        log(line);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)
