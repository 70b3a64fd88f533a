// The platform tests of the helper itself (PlatformsTest.h): a helper that goes after showing, or
// cannot start; a caller killed at each stage; a decoy in the caller's folder; what it prints.
#include "PlatformsTest.h"

#include "PlatformsStubs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

using displayservers::StubServer;
using displayservers::XvfbServer;
using namespace platformstest;

void PlatformsTest::helperGoes_data()
{
    QTest::addColumn<QString>("helper"); // beside a copy of the library: "none", "unreadable", "text"; else
                                         // the library as built
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("logged");

    const QString gone = QStringLiteral("the device dialog ended without an answer");
    QTest::newRow("killed after showing") << ""
                                          << "--shown-then=kill" << gone + " (its helper: signal 9";
    QTest::newRow("ending after showing") << ""
                                          << "--shown-then=exit" << gone + " (its helper: exit code 1)";
    QTest::newRow("closing its pipe after showing") << ""
                                                    << "--shown-then=close-pipe" << gone;
    const QString never = QStringLiteral("answered what it never says");
    QTest::newRow("saying what it never says") << ""
                                               << "--shown-then=garble" << never;
    QTest::newRow("announcing a name longer than any") << ""
                                                       << "--shown-then=overlong" << never;
    QTest::newRow("missing") << "none"
                             << "--no-dialog"
                             << "No such file or directory";
    QTest::newRow("not executable") << "unreadable"
                                    << "--no-dialog"
                                    << "Permission denied";
    QTest::newRow("not a program") << "text"
                                   << "--no-dialog"
                                   << "Exec format error";
    // Once shown, the dialog waits for the person, past the bound: shown within 10 s, answered at 12.
    QTest::newRow("answering after the bound") << ""
                                               << "--late=12000"
                                               << "";
}

// Copies the product library into `folder` with the libraries beside it that it finds there ($ORIGIN),
// as a copy of the program folder holds them; false when a copy failed.
static bool copyLibraries(const QString& folder)
{
    const QDir built = QFileInfo(QStringLiteral(PEMBERLY_LIB)).dir();
    for (const QString& name : built.entryList({QStringLiteral("lib*.so")}, QDir::Files)) {
        QFile::remove(folder + QLatin1Char('/') + name);
        if (!QFile::copy(built.filePath(name), folder + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

void PlatformsTest::helperGoes()
{
    QFETCH(QString, helper);
    QFETCH(QString, mode);
    QFETCH(QString, logged);

    QString lib = QStringLiteral(PEMBERLY_LIB);
    QStringList options{QStringLiteral("--within-ms=%1").arg(kAtOnceMs)};
    QString helperPath;
    if (!helper.isEmpty()) {
        // A copy of the product library in a folder of its own, with the libraries it finds beside
        // itself, the helper beside it as the row says.
        const QString folder = m_work.filePath(QStringLiteral("lib-%1").arg(helper));
        QVERIFY(QDir().mkpath(folder));
        lib = folder + QStringLiteral("/libPemberly.so");
        QVERIFY(copyLibraries(folder));
        helperPath = folder + QStringLiteral("/PemberlyDialog");
        if (helper == QLatin1String("unreadable")) {
            QVERIFY(QFile::copy(
                QFileInfo(QStringLiteral(PEMBERLY_LIB)).dir().filePath(QStringLiteral("PemberlyDialog")),
                helperPath));
            QVERIFY(QFile::setPermissions(helperPath, QFile::ReadOwner | QFile::WriteOwner));
        } else if (helper == QLatin1String("text")) {
            QFile text(helperPath);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a program\n");
            text.close();
            QVERIFY(
                QFile::setPermissions(helperPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }
    if (mode.startsWith(QLatin1String("--late"))) {
        lib = QStringLiteral(PEMBERLY_TESTING_LIB);
        options = QStringList{QStringLiteral("--shown-bound-ms=10000")};
    }
    if (!hasXvfb())
        QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    XvfbServer server;
    QVERIFY2(server.start(false), qPrintable(server.errors()));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const Outcome outcome = runCaller(lib, mode, options, env);
    checkOutcome(outcome);
    QVERIFY2(outcome.log.contains(logged.toUtf8()),
             qPrintable(QStringLiteral("the log does not say: ") + logged));
    if (!helperPath.isEmpty())
        QVERIFY2(outcome.log.contains(helperPath.toUtf8()), "the log does not name the helper");
}

namespace {

// How long a helper may outlive its killed caller: the kernel's time to end it, on a loaded machine.
constexpr int kGoneMs = 5000;

// Ended: gone, or a zombie that is nobody's to reap here.
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "Z";
}

// The helper's pid, from the script's log, once the log says it started; 0 before.
pid_t helperIn(const QString& log, QByteArray* seen)
{
    QFile file(log);
    *seen = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const int at = seen->indexOf("pid ");
    return at >= 0 ? pid_t(seen->mid(at + 4, seen->indexOf('\n', at) - at - 4).toInt()) : 0;
}

// The caller with its stderr on a pipe of the test's, as a supervisor that reads its output has it.
class PipedCaller
{
public:
    PipedCaller() = default;
    PipedCaller(const PipedCaller&) = delete;
    PipedCaller& operator=(const PipedCaller&) = delete;
    ~PipedCaller()
    {
        kill();
        if (m_stderr >= 0)
            ::close(m_stderr);
    }

    bool start(const QStringList& arguments, const QProcessEnvironment& env)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        m_stderr = ends[0];
        ::fcntl(m_stderr, F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        QList<QByteArray> strings;
        for (const QString& argument : arguments)
            strings << QFile::encodeName(argument);
        const int arguments_ = strings.size();
        for (const QString& variable : env.toStringList())
            strings << variable.toLocal8Bit();
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (int i = 0; i < strings.size(); ++i)
            (i < arguments_ ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int error = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (error != 0)
            m_pid = -1;
        return error == 0;
    }

    // False once it has ended (and is reaped).
    bool running()
    {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    // True once every writer of the pipe has closed it; what came meanwhile goes to the test's log.
    bool stderrAtEnd()
    {
        char bytes[4096];
        for (;;) {
            const ssize_t n = ::read(m_stderr, bytes, sizeof bytes);
            if (n > 0)
                std::fwrite(bytes, 1, size_t(n), stderr);
            else
                return n == 0;
        }
    }

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
};

// The server's reply to every connection setup, sent at once: Failed (0) with the reason in a reply
// that holds just it, or Authenticate (2), whose reason is the whole reply, as long as a server likes.
QByteArray xRefusal(int status, const QByteArray& reason)
{
    const QByteArray padded = reason + QByteArray((4 - reason.size() % 4) % 4, 0);
    const int words = padded.size() / 4;
    const char header[8] = {
        char(status),    char(status == 0 ? reason.size() : 0), 11, 0, 0, 0, char(words & 0xff),
        char(words >> 8)};
    return QByteArray(header, 8) + padded;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator noise(seed);
    QByteArray bytes(size, 0);
    for (char& byte : bytes)
        byte = char(noise.bounded(256));
    return bytes;
}

} // namespace

void PlatformsTest::helperEndsWithItsCaller_data()
{
    QTest::addColumn<int>("stub"); // NoStub: a working Xvfb, the caller killed once the dialog shows

    QTest::newRow("while its dialog shows") << int(NoStub);
    QTest::newRow("while it connects to a server that never answers") << int(XNever);
    QTest::newRow("while it connects to a server that closes each connection") << int(XDrop);
}

// A caller killed (a crash, a kill by its pid: nothing that reaches its process group) takes its
// helper with it at every stage, within seconds, and a supervisor reading the caller's stderr sees
// its end: the helper never holds it.
void PlatformsTest::helperEndsWithItsCaller()
{
    QFETCH(int, stub);
    if (stub == NoStub && !hasXvfb())
        QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    XvfbServer xvfb;
    const std::unique_ptr<StubServer> server = stubFor(Stub(stub));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (server) {
        const QString display = server->listenAsXDisplay();
        QVERIFY2(!display.isEmpty(), "every X display number tried is taken");
        env.insert(QStringLiteral("DISPLAY"), display);
    } else {
        QVERIFY2(xvfb.start(false), qPrintable(xvfb.errors()));
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    }
    const QString log = m_work.filePath(QStringLiteral("script-%1.log").arg(++m_runs));
    PipedCaller caller;
    QVERIFY(caller.start({QStringLiteral(PEMBERLY_CHECK), QStringLiteral(PEMBERLY_LIB),
                          QStringLiteral(PEMBERLY_SCRIPT), log,
                          server ? QStringLiteral("--once") : QStringLiteral("--late=600000")},
                         env));
    // Killed where the row says: on the screen, or waiting in the server's connection setup.
    pid_t helper = 0;
    QByteArray seen;
    const bool there = QTest::qWaitFor(
        [&] {
            helper = helperIn(log, &seen);
            return (helper > 0 && (server ? server->accepted() > 0 : seen.contains("shown"))) ||
                   !caller.running();
        },
        kCallerLimitMs);
    QVERIFY2(there && caller.running(), "the helper never reached the row's display");
    caller.kill();
    QVERIFY2(QTest::qWaitFor([helper] { return ended(helper); }, kGoneMs), "the helper outlives its caller");
    QVERIFY2(QTest::qWaitFor([&] { return caller.stderrAtEnd(); }, kGoneMs),
             "the caller's stderr stays open after it");
}

void PlatformsTest::helperFromTheLibrarysFolder_data()
{
    QTest::addColumn<QString>("lib"); // as the caller loads it, from the library's folder
    QTest::addColumn<bool>("searchPath");

    QTest::newRow("loaded as ./libPemberly.so") << "./libPemberly.so" << false;
    QTest::newRow("loaded by name through LD_LIBRARY_PATH=.") << "libPemberly.so" << true;
}

// A library loaded by a relative name starts its own helper after the caller changed folder, never a
// PemberlyDialog of the new folder.
void PlatformsTest::helperFromTheLibrarysFolder()
{
    QFETCH(QString, lib);
    QFETCH(bool, searchPath);
    if (!hasXvfb())
        QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    const QString own = m_work.filePath(QStringLiteral("own-%1").arg(m_runs));
    const QString elsewhere = m_work.filePath(QStringLiteral("elsewhere-%1").arg(m_runs));
    QVERIFY(QDir().mkpath(own) && QDir().mkpath(elsewhere));
    QVERIFY(copyLibraries(own));
    QVERIFY(
        QFile::copy(QFileInfo(QStringLiteral(PEMBERLY_LIB)).dir().filePath(QStringLiteral("PemberlyDialog")),
                    own + QStringLiteral("/PemberlyDialog")));
    const QString ran = elsewhere + QStringLiteral("/decoy-ran");
    const QString decoy = elsewhere + QStringLiteral("/PemberlyDialog");
    QFile script(decoy);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho ran > '" + QFile::encodeName(ran) + "'\n");
    script.close();
    QVERIFY(QFile::setPermissions(decoy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    XvfbServer server;
    QVERIFY2(server.start(false), qPrintable(server.errors()));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (searchPath)
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("."));
    const Outcome outcome =
        runCaller(lib, QStringLiteral("--once"), {QStringLiteral("--chdir=") + elsewhere}, env, {}, own);
    checkOutcome(outcome);
    QVERIFY2(!QFile::exists(ran), "the PemberlyDialog of the caller's current folder ran");
}

void PlatformsTest::helperOutputBounded_data()
{
    QTest::addColumn<QByteArray>("reply");  // to every connection setup
    QTest::addColumn<QByteArray>("quoted"); // what the caller's log holds of it

    // 256 KiB of the server's choosing, which libxcb writes to the helper's 2, twice a call.
    const QByteArray huge = "HUGE-REASON-" + randomBytes(4 * 0xffff - 12, 99);
    QTest::newRow("a huge reason") << xRefusal(2, huge)
                                   << QByteArray("Pemberly: helper: the X server refuses us: HUGE-REASON-");
    QTest::newRow("a reason of control bytes")
        << xRefusal(0, QByteArray("\x1b[2J\x07gone\0nul\r\nnext\xff\xfe\\end", 25))
        << QByteArray("the X server refuses us: \\x1b[2J\\x07gone\\x00nul\\x0d next\\xff\\xfe\\\\end");
}

// What the helper says reaches the caller's stderr as Pemberly's lines: a few KiB a call at most,
// every byte but printable ASCII escaped, whatever a server makes libxcb print.
void PlatformsTest::helperOutputBounded()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, quoted);
    // Sent once the client's setup came, as servers do, and the connection then closed.
    StubServer server(StubServer::AfterSetupThenClose, reply);
    QProcessEnvironment env = baseEnvironment();
    const QString display = server.listenAsXDisplay();
    QVERIFY2(!display.isEmpty(), "every X display number tried is taken");
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const Outcome outcome = runCaller(QStringLiteral(PEMBERLY_LIB), QStringLiteral("--no-dialog"),
                                      {QStringLiteral("--within-ms=%1").arg(kAtOnceMs)}, env);
    checkOutcome(outcome);
    QVERIFY2(outcome.log.contains(quoted), "the log does not quote the server");
    // The helper's own quote is bounded too, and says so.
    if (reply.size() > 4096)
        QVERIFY2(outcome.log.contains(" more bytes)"), "the quote of a huge reason is not marked cut");
    // Three calls, each with 4 KiB of its helper's output at most and the library's own lines.
    QVERIFY2(outcome.log.size() < 3 * 6 * 1024,
             qPrintable(QStringLiteral("%1 bytes in the caller's log").arg(outcome.log.size())));
    for (const char byte : outcome.log)
        QVERIFY2(byte == '\n' || (uchar(byte) >= 0x20 && uchar(byte) < 0x7f),
                 "a raw byte in the caller's log");
    QVERIFY2(!outcome.log.contains("Reinstalling the application"), "Qt's banner reached the caller");
}
