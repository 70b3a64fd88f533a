// A C caller of the product library on every kind of Qt platform: where a person sees the dialog
// (a private X server) it shows and the scripted answers come back; everywhere else (no platform that
// starts, an EGL or frame-buffer platform without its device, a platform nobody sees) each export
// returns within a second with an empty name and 0, no dialog is shown, and the caller lives on; a
// display server that takes the connection and never answers (the check's first connection or a
// later one) costs each call about a second, and a program of another protocol on a display
// server's socket, or a setup reply that does not hold together, none. A server that answers the
// library's check and then fails Qt's own connection leaves Qt on the fallback platform behind it,
// and the call returns with nothing; one that never answers Qt's connection, with or without the
// user's cookie, or answers it only in half, too, once the check's deadline (here shortened, as is
// the least time Qt is given) has passed. An X server that asks for the user's cookie gets it. Each
// row runs as a child process, so that Qt ending the process shows as a crash or a non-zero exit,
// and a dialog nobody answers or a call that waits for ever as a child that never finishes, not as
// the end of this test.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "DisplayServers.h"
#include "E2eSupport.h"
#include "TestMain.h"
#include "XSetupReplies.h"

using displayservers::CookieXServer;
using displayservers::Stopped;
using displayservers::StubServer;
using displayservers::XClient;
using displayservers::xSuccessReply;

namespace {

enum Display
{
    NoDisplay,   // DISPLAY unset
    DeadDisplay, // DISPLAY names a display that nothing serves
    LiveDisplay, // DISPLAY names the test's own Xvfb
    BareDisplay, // DISPLAY names an Xvfb of the row's own, which has no client before the caller's
    // As BareDisplay, and the server is resetting when the caller first connects: its last client
    // left while it was stopped, and it goes on once the caller's connection waits.
    ResettingDisplay,
    SilentDisplay,   // DISPLAY names a socket that takes connections and never answers
    RefusingDisplay, // DISPLAY names an X server that answers every client with a refusal
    GreeterDisplay,  // DISPLAY names a socket where a program of another protocol greets each connection
    OnceDisplay,     // DISPLAY names an X server that answers the first connection and none after it
    CookieDisplay,   // DISPLAY names an Xvfb of the row's own that takes only clients with its cookie
    // DISPLAY names a socket that answers a connection setup with a reply no X server sends: a
    // plausible header then garbage, the largest length of zeros, a reason overrunning its data.
    GarbageDisplay,
    ZerosDisplay,
    OverrunDisplay,
    // DISPLAY names an X server that answers the library's probe and check well (a plan of three
    // connections a call), then closes, refuses or garbles Qt's own connection.
    QtClosedDisplay,
    QtRefusedDisplay,
    QtGarbledDisplay,
    // As those, and then says nothing to Qt's connection.
    QtSilentDisplay,
    // As that, and the user's authority file has a cookie for it, which Qt's connection sends.
    QtSilentCookieDisplay,
    // As those, and then sends Qt's connection half a Success and nothing more: on a local socket
    // once Qt's request has come (left unread), over TCP once it has read the request.
    QtHalfAnsweredDisplay,
    QtHalfAnsweredTcpDisplay,
};

enum Compositor
{
    NoCompositor,
    SilentCompositor,  // WAYLAND_DISPLAY names a socket that never answers
    GreeterCompositor, // WAYLAND_DISPLAY names a socket where a program of another protocol greets
};

// An X display number that nothing serves, held for the row. Its abstract socket and its TCP port (a
// client tries localhost:6000+n once the local socket fails) are bound and never listened on, so a
// client is refused at once, as where nothing is bound, and no server of another test running beside
// this one (a stub, a listener with a full backlog) takes the number and holds the row's connections.
class VacantDisplay
{
public:
    VacantDisplay()
    {
        for (int n = 7300; n < 7400 && m_display.isEmpty(); ++n) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            if (QFile::exists(QString::fromLatin1(path)))
                continue;
            m_local = bindLocal(path);
            m_tcp = m_local >= 0 ? bindTcp(uint16_t(6000 + n)) : -1;
            if (m_tcp >= 0 && !QFile::exists(QString::fromLatin1(path)))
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
    static int bindLocal(const QByteArray& path)
    {
        const QByteArray address = displayservers::unixAddress(path, true);
        return bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
                     reinterpret_cast<const sockaddr*>(address.constData()), socklen_t(address.size()));
    }

    // Every address of the port, IPv6 and IPv4 alike where the machine has both.
    static int bindTcp(uint16_t port)
    {
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_port = htons(port);
        any6.sin6_addr = in6addr_any;
        const int fd6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd6 >= 0) {
            const int both = 0;
            (void)::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &both, sizeof both);
            return bound(fd6, reinterpret_cast<const sockaddr*>(&any6), sizeof any6);
        }
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        return bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0),
                     reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }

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

// The row's stub server, for the displays and compositors that are one; unused otherwise.
std::unique_ptr<StubServer> stubFor(int display, int compositor)
{
    using displayservers::xHeaderThenGarbage;
    switch (display) {
    case RefusingDisplay:
        return std::make_unique<StubServer>(StubServer::XRefusal);
    case OnceDisplay: {
        auto stub = std::make_unique<StubServer>(StubServer::XRefusal);
        stub->thenServe(StubServer::Never);
        return stub;
    }
    case GarbageDisplay:
        return std::make_unique<StubServer>(xHeaderThenGarbage());
    case ZerosDisplay:
        return std::make_unique<StubServer>(displayservers::xLargestZeros());
    case OverrunDisplay:
        return std::make_unique<StubServer>(displayservers::xOverrunReason());
    case QtClosedDisplay:
    case QtRefusedDisplay:
    case QtGarbledDisplay:
    case QtSilentDisplay:
    case QtSilentCookieDisplay:
    case QtHalfAnsweredDisplay:
    case QtHalfAnsweredTcpDisplay: {
        auto server = std::make_unique<StubServer>(StubServer::XRefusal); // the probe's
        server->thenServe(xSuccessReply());                               // the check's
        const QByteArray half = xSuccessReply().left(xSuccessReply().size() / 2);
        if (display == QtClosedDisplay)
            server->thenServe(StubServer::Drop);
        else if (display == QtRefusedDisplay)
            server->thenServe(StubServer::XRefusal);
        else if (display == QtGarbledDisplay)
            server->thenServe(displayservers::xLargestZeros());
        else if (display == QtHalfAnsweredDisplay)
            server->thenServe(StubServer::OnRequest, StubServer::Idle, half);
        else if (display == QtHalfAnsweredTcpDisplay)
            server->thenServe(StubServer::AfterSetup, StubServer::Idle, half);
        else
            server->thenServe(StubServer::Never);
        server->inTurn();
        return server;
    }
    default:
        break;
    }
    const bool greets = display == GreeterDisplay || compositor == GreeterCompositor;
    return std::make_unique<StubServer>(greets ? StubServer::Greeting : StubServer::Never);
}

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

} // namespace

class tst_Platforms : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void callerLivesOn_data();
    void callerLivesOn();

private:
    QTemporaryDir m_runtime; // an empty runtime folder: no Wayland compositor in it
    std::unique_ptr<e2e::PrivateXServer> m_xserver;
    // Held for the test's time: without any client, Xvfb resets itself each time a caller's last
    // connection closes.
    std::unique_ptr<XClient> m_xclient;
};

void tst_Platforms::cleanupTestCase()
{
    m_xclient.reset();
    m_xserver.reset();
}

void tst_Platforms::callerLivesOn_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("session");  // XDG_SESSION_TYPE, empty: unset
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("compositor");
    QTest::addColumn<bool>("eglRow");      // needs a machine without a screen device
    QTest::addColumn<bool>("dialogShown"); // a person would see it: the scripted dialog is answered
    QTest::addColumn<QString>("logged");   // what the caller's log says, empty: not looked at

    QTest::newRow("xcb with an X server")
        << "xcb"
        << "" << int(LiveDisplay) << int(NoCompositor) << false << true << QString();
    QTest::newRow("no platform named, an X server")
        << ""
        << "" << int(LiveDisplay) << int(NoCompositor) << false << true << QString();
    QTest::newRow("fallback list reaching xcb with a server")
        << "nosuchplatform;xcb"
        << "" << int(LiveDisplay) << int(NoCompositor) << false << true << QString();
    // Such a server resets itself whenever its last client leaves, and drops the clients that
    // connected meanwhile: the library's own check must not be that last client before Qt connects.
    QTest::newRow("xcb with a bare X server")
        << "xcb"
        << "" << int(BareDisplay) << int(NoCompositor) << false << true << QString();
    QTest::newRow("xcb with an X server that asks for a cookie")
        << "xcb"
        << "" << int(CookieDisplay) << int(NoCompositor) << false << true << QString();
    QTest::newRow("xcb with a bare X server in its reset")
        << "xcb"
        << "" << int(ResettingDisplay) << int(NoCompositor) << false << true << QString();
    QTest::newRow("xcb without an X server")
        << "xcb"
        << "" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("xcb with an X server that refuses us")
        << "xcb"
        << "" << int(RefusingDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("xcb with arguments, no server")
        << "xcb:nograb"
        << "" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("DISPLAY without an X server")
        << ""
        << "" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("no display at all")
        << ""
        << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("wayland without a compositor")
        << "wayland"
        << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("Wayland session without a compositor")
        << ""
        << "wayland" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
    // Qt would wait for ever on a server that takes its connection and never answers, and would not
    // go on to the next platform: no dialog, and each call returns after about a second.
    QTest::newRow("xcb with an X server that never answers")
        << "xcb"
        << "" << int(SilentDisplay) << int(NoCompositor) << false << false << QString();
    // The check's own connection, made after its probe's, is bounded too.
    QTest::newRow("xcb with an X server that answers once, then goes silent")
        << "xcb"
        << "" << int(OnceDisplay) << int(NoCompositor) << false << false << QString();
    // The client libraries would take its bytes for the start of an answer and wait for the rest: no
    // dialog, and each call returns at once.
    QTest::newRow("xcb with a program that is not an X server")
        << "xcb"
        << "" << int(GreeterDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("wayland with a program that is not a compositor")
        << "wayland"
        << "" << int(NoDisplay) << int(GreeterCompositor) << false << false << QString();
    QTest::newRow("wayland with a compositor that never answers")
        << "wayland"
        << "" << int(NoDisplay) << int(SilentCompositor) << false << false << QString();
    QTest::newRow("Wayland session, a compositor that never answers, an X server")
        << ""
        << "wayland" << int(LiveDisplay) << int(SilentCompositor) << false << false << QString();
    // Qt would take the bytes for a setup and read past them, or end the process on them.
    const QString foreign = QStringLiteral("answered with something that is not an X server");
    QTest::newRow("xcb with a plausible header, then garbage")
        << "xcb"
        << "" << int(GarbageDisplay) << int(NoCompositor) << false << false << foreign;
    QTest::newRow("xcb with the largest length, all zeros")
        << "xcb"
        << "" << int(ZerosDisplay) << int(NoCompositor) << false << false << foreign;
    QTest::newRow("xcb with a reason overrunning its data")
        << "xcb"
        << "" << int(OverrunDisplay) << int(NoCompositor) << false << false << foreign;
    // Qt's own connection fails after the check: Qt goes on to the fallback behind xcb, and the call
    // tells there is no display, instead of Qt ending the caller.
    const QString qtFailed = QStringLiteral("Qt could not start the platform");
    QTest::newRow("xcb with a server that closes Qt's connection")
        << "xcb"
        << "" << int(QtClosedDisplay) << int(NoCompositor) << false << false << qtFailed;
    QTest::newRow("xcb with a server that refuses Qt's connection")
        << "xcb"
        << "" << int(QtRefusedDisplay) << int(NoCompositor) << false << false << qtFailed;
    QTest::newRow("xcb with a server that garbles Qt's connection")
        << "xcb"
        << "" << int(QtGarbledDisplay) << int(NoCompositor) << false << false << qtFailed;
    // Qt's connection is cut at the check's deadline (a few seconds at least), and Qt takes the
    // fallback.
    QTest::newRow("xcb with a server that never answers Qt's connection")
        << "xcb"
        << "" << int(QtSilentDisplay) << int(NoCompositor) << false << false << qtFailed;
    // Qt's connection sends the user's cookie: a setup request of 48 bytes, as the check's own.
    const QString qtCut = QStringLiteral("did not answer Qt's connection in time");
    QTest::newRow("xcb with a server that asks for a cookie, never answers Qt's connection")
        << "xcb"
        << "" << int(QtSilentCookieDisplay) << int(NoCompositor) << false << false << qtCut;
    // Half a reply, and then nothing, is no more of an answer than none.
    QTest::newRow("xcb with a server that half answers Qt's connection")
        << "xcb"
        << "" << int(QtHalfAnsweredDisplay) << int(NoCompositor) << false << false << qtCut;
    QTest::newRow("xcb over TCP with a server that reads Qt's request, then half answers it")
        << "xcb"
        << "" << int(QtHalfAnsweredTcpDisplay) << int(NoCompositor) << false << false << qtCut;
    QTest::newRow("eglfs without a screen device")
        << "eglfs"
        << "" << int(NoDisplay) << int(NoCompositor) << true << false << QString();
    QTest::newRow("minimalegl without a screen device")
        << "minimalegl"
        << "" << int(NoDisplay) << int(NoCompositor) << true << false << QString();
    QTest::newRow("linuxfb without its frame buffer")
        << "linuxfb:fb=" + m_runtime.path() + "/fb0"
        << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    // Qt ends the process on eglfs before it would reach offscreen.
    QTest::newRow("eglfs before a fallback")
        << "eglfs;offscreen"
        << "" << int(NoDisplay) << int(NoCompositor) << true << false << QString();
    QTest::newRow("offscreen") << "offscreen"
                               << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("minimal") << "minimal"
                             << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("platform plug-in that does not exist")
        << "nosuchplatform"
        << "" << int(NoDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("fallback list where none starts")
        << "nosuchplatform;xcb"
        << "" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
    QTest::newRow("fallback list reaching offscreen")
        << "nosuchplatform;offscreen"
        << "" << int(DeadDisplay) << int(NoCompositor) << false << false << QString();
}

void tst_Platforms::callerLivesOn()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(int, display);
    QFETCH(int, compositor);
    QFETCH(bool, eglRow);
    QFETCH(bool, dialogShown);
    QFETCH(QString, logged);
    QVERIFY(m_runtime.isValid());
    if (eglRow && hasScreenDevice())
        QSKIP("this machine has a frame buffer or a DRM card; the row is for one without");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DISPLAY",
          "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_EGLFS_FB"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!session.isEmpty()) {
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    }
    std::unique_ptr<VacantDisplay> dead;
    if (display == DeadDisplay) {
        dead = std::make_unique<VacantDisplay>();
        QVERIFY2(!dead->display().isEmpty(), "every display number tried has a server");
        env.insert(QStringLiteral("DISPLAY"), dead->display());
    }
    const std::unique_ptr<StubServer> rowStub = stubFor(display, compositor);
    StubServer& stubServer = *rowStub;
    const bool stubDisplay = display == SilentDisplay || display == RefusingDisplay ||
                             display == GreeterDisplay || display == OnceDisplay || display >= GarbageDisplay;
    if (compositor != NoCompositor) {
        if (!hasWaylandPlugin())
            QSKIP("Qt's Wayland platform is needed (scripts/bootstrap.sh installs qtwayland5).");
        QVERIFY(stubServer.listenAt(QFile::encodeName(m_runtime.filePath(QStringLiteral("wayland-stub")))));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-stub"));
    } else if (stubDisplay) {
        const QString stub = display == QtHalfAnsweredTcpDisplay ? stubServer.listenAsTcpXDisplay()
                                                                 : stubServer.listenAsXDisplay();
        QVERIFY2(!stub.isEmpty(), "every X display number tried is taken");
        env.insert(QStringLiteral("DISPLAY"), stub);
        if (display == QtSilentCookieDisplay) {
            const QString authority = m_runtime.filePath(QStringLiteral("stub.xauth"));
            QVERIFY(displayservers::xauthority::writeLocal(authority, stub,
                                                           displayservers::xauthority::randomCookie()));
            env.insert(QStringLiteral("XAUTHORITY"), authority);
        }
    }
    std::unique_ptr<e2e::PrivateXServer> bareServer;
    if (display == LiveDisplay || display == BareDisplay || display == ResettingDisplay) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    }
    std::unique_ptr<CookieXServer> cookieServer;
    std::unique_ptr<QTemporaryDir> cookieFolder;
    if (display == CookieDisplay) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
        cookieFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(cookieFolder->isValid());
        cookieServer = std::make_unique<CookieXServer>();
        QVERIFY2(cookieServer->start(cookieFolder->path()), qPrintable(cookieServer->errors()));
        // The server takes no client without the cookie...
        XClient stranger;
        QVERIFY2(!stranger.connect(cookieServer->display()), "the server takes clients without its cookie");
        env.insert(QStringLiteral("DISPLAY"), cookieServer->display());
        env.insert(QStringLiteral("XAUTHORITY"), cookieServer->authority());
    }
    std::unique_ptr<Stopped> resetting;
    int socketsBeforeCaller = 0;
    if (display == BareDisplay || display == ResettingDisplay) {
        bareServer = std::make_unique<e2e::PrivateXServer>();
        QVERIFY2(bareServer->start(QStringLiteral("1024x768")), qPrintable(bareServer->errors()));
        env.insert(QStringLiteral("DISPLAY"), bareServer->display());
    }
    if (display == ResettingDisplay) {
        // The server's first and only client leaves while the server is stopped: once it goes on,
        // it resets, and drops the caller's connection that waited meanwhile.
        XClient lastClient;
        QVERIFY(lastClient.connect(bareServer->display()));
        resetting = std::make_unique<Stopped>(lastClient.serverPid());
        QVERIFY(QTest::qWaitFor([&] { return resetting->isStopped(); }, 10000));
        lastClient.disconnect();
        socketsBeforeCaller = displayservers::abstractXSockets(bareServer->display());
        QVERIFY(socketsBeforeCaller > 0);
    } else if (display == LiveDisplay) {
        if (!m_xserver) {
            m_xserver = std::make_unique<e2e::PrivateXServer>();
            QVERIFY2(m_xserver->start(QStringLiteral("1024x768")), qPrintable(m_xserver->errors()));
            m_xclient = std::make_unique<XClient>();
            QVERIFY(m_xclient->connect(m_xserver->display()));
        }
        env.insert(QStringLiteral("DISPLAY"), m_xserver->display());
    }

    QProcess caller;
    caller.setProcessEnvironment(env);
    caller.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its log is read below
    const bool qtUnanswered = display == QtSilentDisplay || display == QtSilentCookieDisplay ||
                              display == QtHalfAnsweredDisplay || display == QtHalfAnsweredTcpDisplay;
    const bool silent =
        compositor == SilentCompositor || display == SilentDisplay || display == OnceDisplay || qtUnanswered;
    QStringList arguments{qtUnanswered ? QStringLiteral(PEMBERLY_TESTING_LIB) : QStringLiteral(PEMBERLY_LIB),
                          QStringLiteral(PEMBERLY_SCRIPT),
                          dialogShown ? QStringLiteral("--dialog")
                          : silent    ? QStringLiteral("--no-answer")
                                      : QStringLiteral("--no-dialog")};
    // A call waits out the check's whole bound on such a server, and the least time Qt's connection
    // is given: both shortened, the least time to what Qt needs here to connect.
    if (qtUnanswered)
        arguments << QStringLiteral("--busy-limit-ms=500") << QStringLiteral("--connect-floor-ms=1500");
    caller.start(QStringLiteral(PEMBERLY_CHECK), arguments);
    if (resetting) {
        const bool waits = QTest::qWaitFor(
            [&] {
                return displayservers::abstractXSockets(bareServer->display()) > socketsBeforeCaller ||
                       caller.state() == QProcess::NotRunning;
            },
            30000);
        resetting->resume();
        QVERIFY2(waits, "the caller never connected to the X server");
    }
    // The calls themselves time their returns; this only ends a caller that a dialog or a call
    // holds for ever.
    const bool finished = caller.waitForFinished(30000);
    if (!finished) {
        caller.kill();
        caller.waitForFinished();
    }
    const QByteArray log = caller.readAllStandardError();
    std::fputs(log.constData(), stderr);
    QVERIFY2(finished, "the caller waits on a dialog nobody answers, or on a server");
    QCOMPARE(caller.exitStatus(), QProcess::NormalExit);
    QCOMPARE(caller.exitCode(), 0);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged.toUtf8()),
                 qPrintable(QStringLiteral("the log does not say: ") + logged));
    if (silent || stubDisplay || compositor != NoCompositor)
        QVERIFY2(stubServer.accepted() > 0, "the caller never asked the server of the row");
    if (display == OnceDisplay)
        QVERIFY2(stubServer.accepted() > 1, "the caller never made a connection after its probe's");
    if (display == QtClosedDisplay || display == QtRefusedDisplay || display == QtGarbledDisplay ||
        qtUnanswered)
        QVERIFY2(stubServer.accepted() > 2, "Qt never made its own connection");
}

VISTRO_TEST_GUILESS_MAIN(tst_Platforms)
#include "tst_platforms.moc"
