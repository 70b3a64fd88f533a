// A C caller of the product library (dlopen_check) on every kind of display and Qt platform. The
// dialog shows in the library's helper program, whatever a working X server makes it wait: bare or
// with a client, over its Unix socket or TCP, behind a link that holds each setup reply 2 s, stopped
// 5 s while the helper connects; and the scripted answers come back, to callers that reap every
// child, ignore SIGCHLD or leave SIGPIPE at its default alike. Everywhere else (no platform that
// starts, a platform nobody sees, a display server that never lets the dialog show: silent,
// refusing, closing, garbling, answering in part, of another protocol) each call returns with
// nothing, at once or within the bound on a display that shows nothing (here shortened), and the
// caller lives on, with none of its heap printed. A helper that goes after showing its dialog, or
// that is missing or cannot run, gives nothing at once and says why. Each row runs the caller as a
// process of its own, so that anything that ends it shows as a crash or a non-zero exit, and a call
// that waits for ever as a caller that never finishes, not as the end of this test.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DisplayServers.h"
#include "RealServers.h"
#include "TestMain.h"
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

struct Outcome
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray log; // the caller's and its helpers'
};

} // namespace

class tst_Platforms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void workingServerShowsDialog_data();
    void workingServerShowsDialog();
    void noDialog_data();
    void noDialog();
    void helperGoes_data();
    void helperGoes();
    void helperEndsWithItsCaller();

private:
    // The caller's environment: none of this machine's displays, an empty runtime folder.
    QProcessEnvironment baseEnvironment() const;
    // Starts the caller on lib in mode with the options; `during` runs while it does.
    Outcome runCaller(const QString& lib, const QString& mode, const QStringList& options,
                      const QProcessEnvironment& env, const std::function<void(QProcess&)>& during = {});
    static void checkOutcome(const Outcome& outcome);

    QTemporaryDir m_runtime; // an empty runtime folder: no Wayland compositor in it
    QTemporaryDir m_work;    // the script's logs, authority files, library copies
    int m_runs = 0;
};

void tst_Platforms::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_work.isValid());
}

QProcessEnvironment tst_Platforms::baseEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DISPLAY",
          "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_EGLFS_FB", "XAUTHORITY", "LD_PRELOAD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return env;
}

Outcome tst_Platforms::runCaller(const QString& lib, const QString& mode, const QStringList& options,
                                 const QProcessEnvironment& env, const std::function<void(QProcess&)>& during)
{
    const QString log = m_work.filePath(QStringLiteral("script-%1.log").arg(++m_runs));
    QProcess caller;
    caller.setProcessEnvironment(env);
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

void tst_Platforms::checkOutcome(const Outcome& outcome)
{
    QVERIFY2(outcome.finished, "the caller waits for ever");
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.code, 0);
    QVERIFY2(!outcome.log.contains("CALLER-HEAP-MARKER"), "the caller's heap was printed");
}

void tst_Platforms::workingServerShowsDialog_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("bare"); // the server has no client but the caller's helper
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("cookie"); // it takes only clients with its cookie
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("options");

    const QString once = QStringLiteral("--once");
    for (const bool tcp : {false, true}) {
        for (const bool bare : {false, true}) {
            for (const int path : {Direct, Proxied, Stopping}) {
                const char* paths[] = {"", ", each setup reply held 2 s",
                                       ", stopped 5 s as the helper connects"};
                QTest::addRow("%s X server over %s%s", bare ? "bare" : "busy", tcp ? "TCP" : "its socket",
                              paths[path])
                    << tcp << bare << path << false << "xcb" << once << QStringList();
            }
        }
    }
    QTest::newRow("bare X server in its reset")
        << false << true << int(Resetting) << false << "xcb" << once << QStringList();
    QTest::newRow("bare X server over TCP in its reset")
        << true << true << int(Resetting) << false << "xcb" << once << QStringList();
    QTest::newRow("X server asking for a cookie")
        << false << true << int(Direct) << true << "xcb" << once << QStringList();
    QTest::newRow("no platform named, an X server")
        << false << false << int(Direct) << false << "" << once << QStringList();
    QTest::newRow("fallback list reaching xcb")
        << false << false << int(Direct) << false << "nosuchplatform;xcb" << once << QStringList();
    // Every answer, helper after helper, to callers that handle their children their own way.
    QTest::newRow("every answer") << false << false << int(Direct) << false << "xcb"
                                  << "--dialog" << QStringList();
    QTest::newRow("every answer, the caller ignores SIGCHLD")
        << false << false << int(Direct) << false << "xcb"
        << "--dialog" << QStringList{"--ignore-sigchld"};
    QTest::newRow("every answer, the caller reaps every child")
        << false << false << int(Direct) << false << "xcb"
        << "--dialog" << QStringList{"--reap-children"};
    QTest::newRow("every answer, a timer's signal interrupting the caller's waits")
        << false << false << int(Direct) << false << "xcb"
        << "--dialog" << QStringList{"--timer-signals"};
    QTest::newRow("every answer, the caller has SIGPIPE at its default")
        << false << true << int(Direct) << false << "xcb"
        << "--dialog" << QStringList{"--sigpipe-default"};
}

void tst_Platforms::workingServerShowsDialog()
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

void tst_Platforms::noDialog_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("session");  // XDG_SESSION_TYPE, empty: unset
    QTest::addColumn<bool>("display");     // DISPLAY names a display that nothing serves, unless a stub's
    QTest::addColumn<int>("stub");
    QTest::addColumn<bool>("eglRow");    // needs a machine without a screen device
    QTest::addColumn<bool>("atOnce");    // returns without waiting for the bound; else within it
    QTest::addColumn<QString>("logged"); // what the caller's log says

    const QString ended = QStringLiteral("its helper ended before showing it");
    const QString nobody = QStringLiteral("nobody sees the platform");
    const QString none = QStringLiteral("no device dialog");
    // No platform starts: Qt ends the helper.
    QTest::newRow("xcb without an X server") << "xcb"
                                             << "" << true << int(NoStub) << false << true << ended;
    QTest::newRow("xcb with arguments, no server") << "xcb:nograb"
                                                   << "" << true << int(NoStub) << false << true << ended;
    QTest::newRow("DISPLAY without an X server") << ""
                                                 << "" << true << int(NoStub) << false << true << ended;
    QTest::newRow("no display at all") << ""
                                       << "" << false << int(NoStub) << false << true << ended;
    QTest::newRow("wayland without a compositor") << "wayland"
                                                  << "" << false << int(NoStub) << false << true << ended;
    QTest::newRow("Wayland session without a compositor")
        << ""
        << "wayland" << true << int(NoStub) << false << true << ended;
    QTest::newRow("eglfs without a screen device") << "eglfs"
                                                   << "" << false << int(NoStub) << true << true << ended;
    QTest::newRow("minimalegl without a screen device")
        << "minimalegl"
        << "" << false << int(NoStub) << true << true << ended;
    QTest::newRow("eglfs before a fallback") << "eglfs;offscreen"
                                             << "" << false << int(NoStub) << true << true << ended;
    QTest::newRow("linuxfb without its frame buffer") << "linuxfb:fb=/nonexistent/fb0"
                                                      << "" << false << int(NoStub) << false << true << ended;
    QTest::newRow("platform plug-in that does not exist")
        << "nosuchplatform"
        << "" << false << int(NoStub) << false << true << ended;
    QTest::newRow("fallback list where none starts") << "nosuchplatform;xcb"
                                                     << "" << true << int(NoStub) << false << true << ended;
    // A platform that starts where nobody sees it.
    QTest::newRow("offscreen") << "offscreen"
                               << "" << false << int(NoStub) << false << true << nobody;
    QTest::newRow("minimal") << "minimal"
                             << "" << false << int(NoStub) << false << true << nobody;
    // The helper's own X connection is for the X platform only: none to a server that holds it.
    QTest::newRow("offscreen, DISPLAY naming a server that never answers")
        << "offscreen"
        << "" << false << int(XNever) << false << true << nobody;
    QTest::newRow("fallback list reaching offscreen") << "nosuchplatform;offscreen"
                                                      << "" << true << int(NoStub) << false << true << nobody;
    // Display servers that never let the dialog show: the helper fails on them, or waits until the
    // bound ends it.
    const QString notShown = QStringLiteral("the display showed nothing within 3 s");
    QTest::newRow("X server that never answers") << "xcb"
                                                 << "" << false << int(XNever) << false << false << notShown;
    QTest::newRow("X server over TCP that never answers")
        << "xcb"
        << "" << false << int(XNeverTcp) << false << false << notShown;
    // As a bare server in its reset does for a while: the helper connects again until the bound.
    QTest::newRow("X server that closes each connection")
        << "xcb"
        << "" << false << int(XDrop) << false << false << notShown;
    QTest::newRow("X server that refuses us") << "xcb"
                                              << "" << false << int(XRefuses) << false << true << ended;
    QTest::newRow("a program that is not an X server")
        << "xcb"
        << "" << false << int(XGreeter) << false << false << none;
    QTest::newRow("X server of another protocol version")
        << "xcb"
        << "" << false << int(XOtherVersion) << false << false << none;
    QTest::newRow("a plausible header, then garbage")
        << "xcb"
        << "" << false << int(XGarbage) << false << false << none;
    QTest::newRow("the largest length, all zeros") << "xcb"
                                                   << "" << false << int(XZeros) << false << false << none;
    QTest::newRow("a reason overrunning its reply") << "xcb"
                                                    << "" << false << int(XOverrun) << false << false << none;
    QTest::newRow("a Success, then the connection closed")
        << "xcb"
        << "" << false << int(XSuccessClose) << false << true << ended;
    QTest::newRow("a Success over TCP, then the connection closed")
        << "xcb"
        << "" << false << int(XSuccessCloseTcp) << false << true << ended;
    QTest::newRow("a Success, then garbage") << "xcb"
                                             << "" << false << int(XSuccessGarbage) << false << false << none;
    QTest::newRow("a Success, then nothing")
        << "xcb"
        << "" << false << int(XSuccessSilent) << false << false << notShown;
    QTest::newRow("half a Success once the request came")
        << "xcb"
        << "" << false << int(XHalf) << false << false << notShown;
    QTest::newRow("over TCP, half a Success once the request was read")
        << "xcb"
        << "" << false << int(XHalfTcp) << false << false << notShown;
    QTest::newRow("wayland with a compositor that never answers")
        << "wayland"
        << "" << false << int(WaylandNever) << false << false << notShown;
    QTest::newRow("wayland with a program that is not a compositor")
        << "wayland"
        << "" << false << int(WaylandGreeter) << false << false << none;
    QTest::newRow("wayland with a compositor that answers once, then nothing")
        << "wayland"
        << "" << false << int(WaylandAnswersOnce) << false << false << none;
    QTest::newRow("wayland with a compositor that closes each connection")
        << "wayland"
        << "" << false << int(WaylandDrop) << false << false << none;
    QTest::newRow("Wayland session, a compositor that never answers, no X server")
        << ""
        << "wayland" << true << int(WaylandNever) << false << false << none;
}

void tst_Platforms::noDialog()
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

void tst_Platforms::helperGoes_data()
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

void tst_Platforms::helperGoes()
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
        const QDir built = QFileInfo(QStringLiteral(PEMBERLY_LIB)).dir();
        for (const QString& name : built.entryList({QStringLiteral("lib*.so")}, QDir::Files)) {
            QFile::remove(folder + QLatin1Char('/') + name);
            QVERIFY(QFile::copy(built.filePath(name), folder + QLatin1Char('/') + name));
        }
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

// A caller ended while its dialog shows takes the dialog with it: the helper sees the far end of its
// pipe close, and ends rather than leave a dialog that nobody waits for.
void tst_Platforms::helperEndsWithItsCaller()
{
    if (!hasXvfb())
        QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    XvfbServer server;
    QVERIFY2(server.start(false), qPrintable(server.errors()));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    pid_t helper = 0;
    const Outcome outcome = runCaller(
        QStringLiteral(PEMBERLY_LIB), QStringLiteral("--late=600000"), {}, env, [&](QProcess& caller) {
            const QString log = m_work.filePath(QStringLiteral("script-%1.log").arg(m_runs));
            QByteArray seen;
            // Not shown in time: no helper is found below, and the row fails there.
            (void)QTest::qWaitFor(
                [&] {
                    QFile file(log);
                    seen = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    return seen.contains("shown") || caller.state() == QProcess::NotRunning;
                },
                kCallerLimitMs);
            const int at = seen.indexOf("pid ");
            helper = at >= 0 ? pid_t(seen.mid(at + 4, seen.indexOf('\n', at) - at - 4).toInt()) : 0;
            caller.kill();
        });
    QVERIFY2(helper > 0, "the dialog never showed");
    QCOMPARE(outcome.status, QProcess::CrashExit);
    // Ended: gone, or a zombie that is nobody's to reap here.
    const auto ended = [helper] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(helper));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        return end > 0 && line.mid(end + 2, 1) == "Z";
    };
    QVERIFY2(QTest::qWaitFor(ended, kCallerLimitMs), "the helper outlives its caller");
}

VISTRO_TEST_GUILESS_MAIN(tst_Platforms)
#include "tst_platforms.moc"
