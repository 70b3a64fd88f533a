#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QRandomGenerator>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "PlatformsTest.h"

#include "DisplayServers.h"
#include "RealServers.h"
#include "XSetupReplies.h"

using displayservers::HoldingProxy;
using displayservers::Stopped;
using displayservers::StubServer;
using displayservers::XClient;
using displayservers::xSuccessReply;
using displayservers::XvfbServer;

namespace {

// The bound on a display that shows nothing, for the rows whose server never lets the dialog show:
// long enough for the helper to reach the server on a loaded machine, short enough for the test.
constexpr int kShortBoundMs = 3000;
// What a call may take past its bound: the helper's end and reaping, on a loaded machine.
constexpr int kSlackMs = 7000;
// A call that returns "at once" does not wait out the product's bound (30 s), on a loaded machine too.
constexpr int kAtOnceMs = 15000;
// How long the caller may run at all before the test ends it: a call that waits for ever.
constexpr int kCallerLimitMs = 120000;

enum Path
{
    Direct,
    Proxied,  // through a link that holds each setup reply 2 s
    Stopping, // the server stopped while the helper connects, for 5 s
    // Bare, and resetting as the helper connects: its last client left while it was stopped, and it
    // goes on once the helper's connection waits.
    Resetting,
};

// What a row's stub server is, when it has one.
enum Stub
{
    NoStub,
    XNever,             // takes connections and never answers
    XDrop,              // closes each connection at once
    XRefuses,           // refuses each client
    XGreeter,           // a program of another protocol greets each connection
    XOtherVersion,      // a Success of protocol 12
    XGarbage,           // a plausible header, then garbage
    XZeros,             // the largest length, all zeros
    XOverrun,           // a refusal whose reason overruns its reply
    XSuccessClose,      // a Success once the request came, then the connection closed
    XSuccessGarbage,    // a Success, then garbage for the client's first requests
    XSuccessSilent,     // a Success, then nothing
    XHalf,              // half a Success once the request came (left unread), then nothing
    XHalfTcp,           // over TCP, half a Success once the request was read, then nothing
    XNeverTcp,          // over TCP, never answers
    XSuccessCloseTcp,   // over TCP, a Success, then the connection closed
    WaylandNever,       // a compositor's socket that never answers
    WaylandGreeter,     // a program of another protocol on it
    WaylandAnswersOnce, // answers the client's first sync, then nothing
    WaylandDrop,        // closes each connection at once
};

std::unique_ptr<StubServer> stubFor(Stub stub)
{
    using displayservers::xHeaderThenGarbage;
    const QByteArray success = xSuccessReply();
    switch (stub) {
    case NoStub:
        return nullptr;
    case XNever:
    case XNeverTcp:
    case WaylandNever:
        return std::make_unique<StubServer>(StubServer::Never);
    case XDrop:
    case WaylandDrop:
        return std::make_unique<StubServer>(StubServer::Drop);
    case XRefuses:
        return std::make_unique<StubServer>(StubServer::XRefusal);
    case XGreeter:
    case WaylandGreeter:
        return std::make_unique<StubServer>(StubServer::Greeting);
    case XOtherVersion:
        return std::make_unique<StubServer>(StubServer::OtherXVersion);
    case XGarbage:
        return std::make_unique<StubServer>(xHeaderThenGarbage());
    case XZeros:
        return std::make_unique<StubServer>(displayservers::xLargestZeros());
    case XOverrun:
        return std::make_unique<StubServer>(displayservers::xOverrunReason());
    case XSuccessClose:
    case XSuccessCloseTcp:
        return std::make_unique<StubServer>(StubServer::AfterSetupThenClose, success);
    case XSuccessGarbage:
        return std::make_unique<StubServer>(StubServer::AfterSetup,
                                            success + xHeaderThenGarbage().repeated(64));
    case XSuccessSilent:
        return std::make_unique<StubServer>(StubServer::AfterSetup, success);
    case XHalf:
        return std::make_unique<StubServer>(StubServer::OnRequest, success.left(success.size() / 2));
    case XHalfTcp:
        return std::make_unique<StubServer>(StubServer::AfterSetup, success.left(success.size() / 2));
    case WaylandAnswersOnce:
        return std::make_unique<StubServer>(StubServer::WaylandAnswer);
    }
    return nullptr;
}

bool isWayland(Stub stub)
{
    return stub >= WaylandNever;
}

bool overTcp(Stub stub)
{
    return stub == XHalfTcp || stub == XNeverTcp || stub == XSuccessCloseTcp;
}

// An X display number that nothing serves, held for the row. Its abstract socket and its TCP port (a
// client tries localhost:6000+n once the local socket fails) are bound and never listened on, so a
// client is refused at once, as where nothing is bound, and no server of another test running beside
// this one takes the number.
class VacantDisplay
{
public:
    VacantDisplay()
    {
        for (int n = 7300; n < 7400 && m_display.isEmpty(); ++n) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            if (QFile::exists(QString::fromLatin1(path)))
                continue;
            const QByteArray local = displayservers::unixAddress(path, true);
            m_local = bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
                            reinterpret_cast<const sockaddr*>(local.constData()), socklen_t(local.size()));
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(uint16_t(6000 + n));
            any.sin_addr.s_addr = htonl(INADDR_ANY);
            m_tcp = m_local >= 0 ? bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                                         reinterpret_cast<const sockaddr*>(&any), sizeof any)
                                 : -1;
            if (m_tcp >= 0)
                m_display = QStringLiteral(":%1").arg(n);
            else
                release();
        }
    }
    ~VacantDisplay() { release(); }
    VacantDisplay(const VacantDisplay&) = delete;
    VacantDisplay& operator=(const VacantDisplay&) = delete;

    // ":n"; empty when every number tried is taken.
    QString display() const { return m_display; }

private:
    static int bound(int fd, const sockaddr* address, socklen_t length)
    {
        if (fd >= 0 && ::bind(fd, address, length) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    void release()
    {
        for (int* fd : {&m_local, &m_tcp}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int m_local = -1;
    int m_tcp = -1;
    QString m_display;
};

// The rows for the EGL platforms are for a machine without a screen device.
bool hasScreenDevice()
{
    return QFile::exists(QStringLiteral("/dev/fb0")) ||
           !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*")}, QDir::System).isEmpty();
}

bool hasWaylandPlugin()
{
    return QFile::exists(QLibraryInfo::location(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so"));
}

bool hasXvfb()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

} // namespace

void PlatformsTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_work.isValid());
}

QProcessEnvironment PlatformsTest::baseEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DISPLAY",
          "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_EGLFS_FB", "XAUTHORITY", "LD_PRELOAD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return env;
}

Outcome PlatformsTest::runCaller(const QString& lib, const QString& mode, const QStringList& options,
                                 const QProcessEnvironment& env, const std::function<void(QProcess&)>& during,
                                 const QString& folder)
{
    const QString log = m_work.filePath(QStringLiteral("script-%1.log").arg(++m_runs));
    QProcess caller;
    caller.setProcessEnvironment(env);
    if (!folder.isEmpty())
        caller.setWorkingDirectory(folder);
    caller.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its log is read below
    caller.start(QStringLiteral(PEMBERLY_CHECK),
                 QStringList{lib, QStringLiteral(PEMBERLY_SCRIPT), log, mode} + options);
    if (during)
        during(caller);
    Outcome outcome;
    outcome.finished = caller.waitForFinished(kCallerLimitMs);
    if (!outcome.finished) {
        caller.kill();
        caller.waitForFinished();
    }
    outcome.status = caller.exitStatus();
    outcome.code = caller.exitCode();
    outcome.log = caller.readAllStandardError();
    std::fputs(outcome.log.constData(), stderr);
    return outcome;
}

void PlatformsTest::checkOutcome(const Outcome& outcome)
{
    QVERIFY2(outcome.finished, "the caller waits for ever");
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 0);
    QVERIFY2(!outcome.log.contains("CALLER-HEAP-MARKER"), "the caller's heap was printed");
}

void PlatformsTest::workingServerShowsDialog_data(ShownRows rows)
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("bare"); // the server has no client but the caller's helper
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("cookie"); // it takes only clients with its cookie
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("options");

    // The unit's rows: those on a direct path, behind a proxy, or whose server stops or resets.
    const auto add = [rows](const QString& name, bool tcp, bool bare, int path, bool cookie,
                            const QString& platform, const QString& mode, const QStringList& options) {
        const ShownRows group = path == Direct    ? ShownRows::Direct
                                : path == Proxied ? ShownRows::Held
                                                  : ShownRows::Stopped;
        if (group == rows)
            QTest::newRow(qPrintable(name)) << tcp << bare << path << cookie << platform << mode << options;
    };
    const QString once = QStringLiteral("--once");
    for (const bool tcp : {false, true}) {
        for (const bool bare : {false, true}) {
            for (const int path : {Direct, Proxied, Stopping}) {
                const char* paths[] = {"", ", each setup reply held 2 s",
                                       ", stopped 5 s as the helper connects"};
                add(QString::asprintf("%s X server over %s%s", bare ? "bare" : "busy",
                                      tcp ? "TCP" : "its socket", paths[path]),
                    tcp, bare, path, false, QStringLiteral("xcb"), once, QStringList());
            }
        }
    }
    add("bare X server in its reset", false, true, int(Resetting), false, "xcb", once, QStringList());
    add("bare X server over TCP in its reset", true, true, int(Resetting), false, "xcb", once, QStringList());
    add("X server asking for a cookie", false, true, int(Direct), true, "xcb", once, QStringList());
    add("no platform named, an X server", false, false, int(Direct), false, "", once, QStringList());
    add("fallback list reaching xcb", false, false, int(Direct), false, "nosuchplatform;xcb", once,
        QStringList());
    // Every answer, helper after helper, to callers that handle their children their own way.
    add("every answer", false, false, int(Direct), false, "xcb", "--dialog", QStringList());
    add("every answer, the caller ignores SIGCHLD", false, false, int(Direct), false, "xcb", "--dialog",
        QStringList{"--ignore-sigchld"});
    add("every answer, the caller reaps every child", false, false, int(Direct), false, "xcb", "--dialog",
        QStringList{"--reap-children"});
    add("every answer, a timer's signal interrupting the caller's waits", false, false, int(Direct), false,
        "xcb", "--dialog", QStringList{"--timer-signals"});
    // The caller's 0, 1 or 2 closed: the helper's are still open, and its X connection takes none of
    // them, even where Qt writes to its 2 before it connects.
    for (const int fd : {0, 1, 2})
        add(QStringLiteral("the caller's descriptor %1 closed").arg(fd), false, false, int(Direct), false,
            QStringLiteral("xcb"), once, QStringList{QStringLiteral("--close-fd=%1").arg(fd)});
    add("every answer, the caller has SIGPIPE at its default", false, true, int(Direct), false, "xcb",
        "--dialog", QStringList{"--sigpipe-default"});
}

void PlatformsTest::workingServerShowsDialog()
{
    QFETCH(bool, tcp);
    QFETCH(bool, bare);
    QFETCH(int, path);
    QFETCH(bool, cookie);
    QFETCH(QString, platform);
    QFETCH(QString, mode);
    QFETCH(QStringList, options);
    if (!hasXvfb())
        QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");

    std::unique_ptr<QTemporaryDir> cookieFolder;
    if (cookie) {
        cookieFolder = std::make_unique<QTemporaryDir>(m_work.filePath(QStringLiteral("cookie-XXXXXX")));
        QVERIFY(cookieFolder->isValid());
    }
    XvfbServer server;
    QVERIFY2(server.start(tcp && path != Proxied, cookie ? cookieFolder->path() : QString(), path != Proxied),
             qPrintable(server.errors()));
    XClient client; // keeps a server that is not bare from resetting between the calls
    if (!bare)
        QVERIFY(client.connect(server.localDisplay()));
    if (cookie) {
        XClient stranger;
        QVERIFY2(!stranger.connect(server.display()), "the server takes clients without its cookie");
    }
    HoldingProxy proxy(std::chrono::milliseconds(2000));
    QString display = server.display();
    if (path == Proxied) {
        display = proxy.listenAsXDisplay(server.localDisplay(), tcp);
        QVERIFY2(!display.isEmpty(), "every X display number tried is taken");
    }

    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (cookie)
        env.insert(QStringLiteral("XAUTHORITY"), server.authority());

    std::unique_ptr<Stopped> stopped;
    int before = 0;
    if (path == Stopping || path == Resetting) {
        XClient last;
        if (path == Resetting)
            QVERIFY(last.connect(server.localDisplay()));
        stopped = std::make_unique<Stopped>(server.pid());
        QVERIFY(QTest::qWaitFor([&] { return stopped->isStopped(); }, 10000));
        last.disconnect();
        before = displayservers::pendingConnections(display);
    }
    bool connectedWhileStopped = false;
    const Outcome outcome =
        runCaller(QStringLiteral(PEMBERLY_LIB), mode, options, env, [&](QProcess& caller) {
            if (!stopped)
                return;
            connectedWhileStopped = QTest::qWaitFor(
                                        [&] {
                                            return displayservers::pendingConnections(display) > before ||
                                                   caller.state() == QProcess::NotRunning;
                                        },
                                        30000) &&
                                    caller.state() != QProcess::NotRunning;
            // The scenario: the server stays stopped 5 s once the helper waits on it.
            if (connectedWhileStopped && path == Stopping)
                QTest::qWait(5000);
            stopped->resume();
        });
    checkOutcome(outcome);
    if (stopped)
        QVERIFY2(connectedWhileStopped, "the helper never connected to the stopped server");
}

void PlatformsTest::noDialog_data(NoDialogRows rows)
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("session");  // XDG_SESSION_TYPE, empty: unset
    QTest::addColumn<bool>("display");     // DISPLAY names a display that nothing serves, unless a stub's
    QTest::addColumn<int>("stub");
    QTest::addColumn<bool>("eglRow");    // needs a machine without a screen device
    QTest::addColumn<bool>("atOnce");    // returns without waiting for the bound; else within it
    QTest::addColumn<QString>("logged"); // what the caller's log says

    const QString notShown = QStringLiteral("the display showed nothing within 3 s");
    // The unit's rows: those that return at once, those that wait for the bound, or the others.
    const auto add = [&](const char* name, const QString& platform, const QString& session, bool display,
                         int stub, bool eglRow, bool atOnce, const QString& logged) {
        const NoDialogRows group = atOnce               ? NoDialogRows::AtOnce
                                   : logged == notShown ? NoDialogRows::Bound
                                                        : NoDialogRows::Failing;
        if (group == rows)
            QTest::newRow(name) << platform << session << display << stub << eglRow << atOnce << logged;
    };
    const QString ended = QStringLiteral("its helper ended before showing it");
    const QString nobody = QStringLiteral("nobody sees the platform");
    const QString none = QStringLiteral("no device dialog");
    // No platform starts: Qt ends the helper.
    add("xcb without an X server", "xcb", "", true, int(NoStub), false, true, ended);
    add("xcb with arguments, no server", "xcb:nograb", "", true, int(NoStub), false, true, ended);
    add("DISPLAY without an X server", "", "", true, int(NoStub), false, true, ended);
    add("no display at all", "", "", false, int(NoStub), false, true, ended);
    add("wayland without a compositor", "wayland", "", false, int(NoStub), false, true, ended);
    add("Wayland session without a compositor", "", "wayland", true, int(NoStub), false, true, ended);
    add("eglfs without a screen device", "eglfs", "", false, int(NoStub), true, true, ended);
    add("minimalegl without a screen device", "minimalegl", "", false, int(NoStub), true, true, ended);
    add("eglfs before a fallback", "eglfs;offscreen", "", false, int(NoStub), true, true, ended);
    add("linuxfb without its frame buffer", "linuxfb:fb=/nonexistent/fb0", "", false, int(NoStub), false,
        true, ended);
    add("platform plug-in that does not exist", "nosuchplatform", "", false, int(NoStub), false, true, ended);
    add("fallback list where none starts", "nosuchplatform;xcb", "", true, int(NoStub), false, true, ended);
    // A platform that starts where nobody sees it.
    add("offscreen", "offscreen", "", false, int(NoStub), false, true, nobody);
    add("minimal", "minimal", "", false, int(NoStub), false, true, nobody);
    // The helper's own X connection is for the X platform only: none to a server that holds it.
    add("offscreen, DISPLAY naming a server that never answers", "offscreen", "", false, int(XNever), false,
        true, nobody);
    add("fallback list reaching offscreen", "nosuchplatform;offscreen", "", true, int(NoStub), false, true,
        nobody);
    // VNC takes any viewer on the network: not even started.
    add("vnc", "vnc", "", false, int(NoStub), false, true, nobody);
    add("vnc with options, after a platform that does not start", "nosuchplatform;vnc:size=800x600", "",
        false, int(NoStub), false, true, nobody);
    // Display servers that never let the dialog show: the helper fails on them, or waits until the
    // bound ends it.
    add("X server that never answers", "xcb", "", false, int(XNever), false, false, notShown);
    add("X server over TCP that never answers", "xcb", "", false, int(XNeverTcp), false, false, notShown);
    // As a bare server in its reset does for a while: the helper connects again until the bound.
    add("X server that closes each connection", "xcb", "", false, int(XDrop), false, false, notShown);
    add("X server that refuses us", "xcb", "", false, int(XRefuses), false, true, ended);
    add("a program that is not an X server", "xcb", "", false, int(XGreeter), false, false, none);
    add("X server of another protocol version", "xcb", "", false, int(XOtherVersion), false, false, none);
    add("a plausible header, then garbage", "xcb", "", false, int(XGarbage), false, false, none);
    add("the largest length, all zeros", "xcb", "", false, int(XZeros), false, false, none);
    add("a reason overrunning its reply", "xcb", "", false, int(XOverrun), false, false, none);
    add("a Success, then the connection closed", "xcb", "", false, int(XSuccessClose), false, true, ended);
    add("a Success over TCP, then the connection closed", "xcb", "", false, int(XSuccessCloseTcp), false,
        true, ended);
    add("a Success, then garbage", "xcb", "", false, int(XSuccessGarbage), false, false, none);
    add("a Success, then nothing", "xcb", "", false, int(XSuccessSilent), false, false, notShown);
    add("half a Success once the request came", "xcb", "", false, int(XHalf), false, false, notShown);
    add("over TCP, half a Success once the request was read", "xcb", "", false, int(XHalfTcp), false, false,
        notShown);
    add("wayland with a compositor that never answers", "wayland", "", false, int(WaylandNever), false, false,
        notShown);
    add("wayland with a program that is not a compositor", "wayland", "", false, int(WaylandGreeter), false,
        false, none);
    add("wayland with a compositor that answers once, then nothing", "wayland", "", false,
        int(WaylandAnswersOnce), false, false, none);
    add("wayland with a compositor that closes each connection", "wayland", "", false, int(WaylandDrop),
        false, false, none);
    add("Wayland session, a compositor that never answers, no X server", "", "wayland", true,
        int(WaylandNever), false, false, none);
}

void PlatformsTest::noDialog()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(bool, display);
    QFETCH(int, stub);
    QFETCH(bool, eglRow);
    QFETCH(bool, atOnce);
    QFETCH(QString, logged);
    if (eglRow && hasScreenDevice())
        QSKIP("this machine has a frame buffer or a DRM card; the row is for one without");
    if (isWayland(Stub(stub)) && !hasWaylandPlugin())
        QSKIP("Qt's Wayland platform is needed (scripts/bootstrap.sh installs qtwayland5).");

    QProcessEnvironment env = baseEnvironment();
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!session.isEmpty()) {
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    }
    VacantDisplay vacant;
    if (display) {
        QVERIFY2(!vacant.display().isEmpty(), "every display number tried has a server");
        env.insert(QStringLiteral("DISPLAY"), vacant.display());
    }
    const std::unique_ptr<StubServer> server = stubFor(Stub(stub));
    if (server && isWayland(Stub(stub))) {
        QVERIFY(server->listenAt(QFile::encodeName(m_runtime.filePath(QStringLiteral("wayland-stub")))));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-stub"));
    } else if (server) {
        const QString name = overTcp(Stub(stub)) ? server->listenAsTcpXDisplay() : server->listenAsXDisplay();
        QVERIFY2(!name.isEmpty(), "every X display number tried is taken");
        env.insert(QStringLiteral("DISPLAY"), name);
    }

    // The rows that wait for the bound take the tests' copy, whose bound is shortened.
    const QString lib = atOnce ? QStringLiteral(PEMBERLY_LIB) : QStringLiteral(PEMBERLY_TESTING_LIB);
    QStringList options{QStringLiteral("--within-ms=%1").arg(atOnce ? kAtOnceMs : kShortBoundMs + kSlackMs)};
    if (!atOnce)
        options << QStringLiteral("--shown-bound-ms=%1").arg(kShortBoundMs);
    const Outcome outcome = runCaller(lib, QStringLiteral("--no-dialog"), options, env);
    checkOutcome(outcome);
    QVERIFY2(outcome.log.contains(logged.toUtf8()),
             qPrintable(QStringLiteral("the log does not say: ") + logged));
    QVERIFY2(!outcome.log.contains("Reinstalling the application"), "Qt's banner reached the caller");
    // A helper that ends at once was ended by the row's server, or, on a platform nobody sees, never
    // asked it. One the bound ended may not have reached the server in time on a loaded machine: the
    // row then showed the bound only.
    if (server && atOnce && logged.contains(QLatin1String("nobody sees")))
        QVERIFY2(server->accepted() == 0, "the helper asked an X server for a platform that is not X");
    else if (server && atOnce)
        QVERIFY2(server->accepted() > 0, "the helper never asked the server of the row");
    else if (server && server->accepted() == 0)
        qInfo("the helper did not reach the row's server within the bound");
}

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

void PlatformsTest::helperGoes()
{
    QFETCH(QString, helper);
    QFETCH(QString, mode);
    QFETCH(QString, logged);

    QString lib = QStringLiteral(PEMBERLY_LIB);
    QStringList options{QStringLiteral("--within-ms=%1").arg(kAtOnceMs)};
    QString helperPath;
    if (!helper.isEmpty()) {
        // A copy of the product library in a folder of its own, the helper beside it as the row says.
        const QString folder = m_work.filePath(QStringLiteral("lib-%1").arg(helper));
        QVERIFY(QDir().mkpath(folder));
        lib = folder + QStringLiteral("/libPemberly.so");
        QFile::remove(lib);
        QVERIFY(QFile::copy(QStringLiteral(PEMBERLY_LIB), lib));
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
    QVERIFY(QFile::copy(QStringLiteral(PEMBERLY_LIB), own + QStringLiteral("/libPemberly.so")));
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
    const QByteArray huge = randomBytes(4 * 0xffff, 99);
    QTest::newRow("a huge reason") << xRefusal(2, huge)
                                   << QByteArray("Pemberly: helper: the X server refuses us: ");
    QTest::newRow("a reason of control bytes")
        << xRefusal(0, QByteArray("\x1b[2J\x07gone\0nul\r\nnext\xff\xfe\\end", 25))
        << QByteArray("\\x1b[2J\\x07gone\\x00nul\\x0d");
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
    // Three calls, each with 4 KiB of its helper's output at most and the library's own lines.
    QVERIFY2(outcome.log.size() < 3 * 6 * 1024,
             qPrintable(QStringLiteral("%1 bytes in the caller's log").arg(outcome.log.size())));
    for (const char byte : outcome.log)
        QVERIFY2(byte == '\n' || (uchar(byte) >= 0x20 && uchar(byte) < 0x7f),
                 "a raw byte in the caller's log");
    QVERIFY2(!outcome.log.contains("Reinstalling the application"), "Qt's banner reached the caller");
}
