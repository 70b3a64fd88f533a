#include "PlatformsTest.h"

#include "PlatformsStubs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using displayservers::HoldingProxy;
using displayservers::Stopped;
using displayservers::StubServer;
using displayservers::XClient;
using displayservers::xSuccessReply;
using displayservers::XvfbServer;
using namespace platformstest;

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
    // It may have finished while `during` let events through: waitForFinished() is false then.
    outcome.finished = caller.state() == QProcess::NotRunning || caller.waitForFinished(kCallerLimitMs);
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
    // The helper ends with the thread that started it: that thread waits in the call until it is gone.
    add("the call made on a thread of its own, which ends after it", false, false, int(Direct), false, "xcb",
        once, QStringList{"--on-thread"});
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
