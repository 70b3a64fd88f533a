// A C caller of the product library on every kind of Qt platform: where a person sees the dialog
// (a private X server) it shows and the scripted answers come back; everywhere else (no platform that
// starts, an EGL or frame-buffer platform without its device, a platform nobody sees) each export
// returns within a second with an empty name and 0, no dialog is shown, and the caller lives on. Each
// row runs as a child process, so that Qt ending the process shows as a crash or a non-zero exit,
// and a dialog nobody answers as a child that never finishes, not as the end of this test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>

#include "E2eSupport.h"
#include "TestMain.h"

namespace {

enum Display
{
    NoDisplay,   // DISPLAY unset
    DeadDisplay, // DISPLAY names a display that nothing serves
    LiveDisplay, // DISPLAY names the test's own Xvfb
    BareDisplay, // DISPLAY names an Xvfb of the row's own, which has no client before the caller's
};

// An X display number that nothing on this machine serves, neither as a socket file nor as an
// abstract socket.
QString displayWithoutServer()
{
    QFile table(QStringLiteral("/proc/net/unix"));
    const QByteArray sockets = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    for (int n = 7300; n < 7400; ++n) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
        if (!QFile::exists(QString::fromLatin1(socket)) && !sockets.contains(socket + '\n'))
            return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

// The rows for the EGL platforms are for a machine without a screen device.
bool hasScreenDevice()
{
    return QFile::exists(QStringLiteral("/dev/fb0")) ||
           !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*")}, QDir::System).isEmpty();
}

// One X client held open for the test's time: without any, Xvfb resets itself each time a caller's
// last connection closes, and refuses the next caller's connection while it does.
class XClient
{
public:
    bool connect(const QString& display)
    {
        m_xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!m_xcb)
            return false;
        using Connect = void* (*)(const char*, int*);
        using HasError = int (*)(void*);
        auto connectTo = reinterpret_cast<Connect>(::dlsym(m_xcb, "xcb_connect"));
        auto hasError = reinterpret_cast<HasError>(::dlsym(m_xcb, "xcb_connection_has_error"));
        m_connection = connectTo ? connectTo(display.toLocal8Bit().constData(), nullptr) : nullptr;
        return m_connection && hasError && hasError(m_connection) == 0;
    }
    ~XClient()
    {
        using Disconnect = void (*)(void*);
        if (m_connection)
            reinterpret_cast<Disconnect>(::dlsym(m_xcb, "xcb_disconnect"))(m_connection);
        if (m_xcb)
            ::dlclose(m_xcb);
    }

private:
    void* m_xcb = nullptr;
    void* m_connection = nullptr;
};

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
    QTest::addColumn<bool>("eglRow");      // needs a machine without a screen device
    QTest::addColumn<bool>("dialogShown"); // a person would see it: the scripted dialog is answered

    QTest::newRow("xcb with an X server") << "xcb"
                                          << "" << int(LiveDisplay) << false << true;
    QTest::newRow("no platform named, an X server") << ""
                                                    << "" << int(LiveDisplay) << false << true;
    QTest::newRow("fallback list reaching xcb with a server") << "nosuchplatform;xcb"
                                                              << "" << int(LiveDisplay) << false << true;
    // Such a server resets itself whenever its last client leaves, and drops the clients that
    // connected meanwhile: the library's own check must not be that last client before Qt connects.
    QTest::newRow("xcb with a bare X server") << "xcb"
                                              << "" << int(BareDisplay) << false << true;
    QTest::newRow("xcb without an X server") << "xcb"
                                             << "" << int(DeadDisplay) << false << false;
    QTest::newRow("xcb with arguments, no server") << "xcb:nograb"
                                                   << "" << int(DeadDisplay) << false << false;
    QTest::newRow("DISPLAY without an X server") << ""
                                                 << "" << int(DeadDisplay) << false << false;
    QTest::newRow("no display at all") << ""
                                       << "" << int(NoDisplay) << false << false;
    QTest::newRow("wayland without a compositor") << "wayland"
                                                  << "" << int(NoDisplay) << false << false;
    QTest::newRow("Wayland session without a compositor") << ""
                                                          << "wayland" << int(DeadDisplay) << false << false;
    QTest::newRow("eglfs without a screen device") << "eglfs"
                                                   << "" << int(NoDisplay) << true << false;
    QTest::newRow("minimalegl without a screen device") << "minimalegl"
                                                        << "" << int(NoDisplay) << true << false;
    QTest::newRow("linuxfb without its frame buffer") << "linuxfb:fb=" + m_runtime.path() + "/fb0"
                                                      << "" << int(NoDisplay) << false << false;
    // Qt ends the process on eglfs before it would reach offscreen.
    QTest::newRow("eglfs before a fallback") << "eglfs;offscreen"
                                             << "" << int(NoDisplay) << true << false;
    QTest::newRow("offscreen") << "offscreen"
                               << "" << int(NoDisplay) << false << false;
    QTest::newRow("minimal") << "minimal"
                             << "" << int(NoDisplay) << false << false;
    QTest::newRow("platform plug-in that does not exist") << "nosuchplatform"
                                                          << "" << int(NoDisplay) << false << false;
    QTest::newRow("fallback list where none starts") << "nosuchplatform;xcb"
                                                     << "" << int(DeadDisplay) << false << false;
    QTest::newRow("fallback list reaching offscreen") << "nosuchplatform;offscreen"
                                                      << "" << int(DeadDisplay) << false << false;
}

void tst_Platforms::callerLivesOn()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(int, display);
    QFETCH(bool, eglRow);
    QFETCH(bool, dialogShown);
    QVERIFY(m_runtime.isValid());
    if (eglRow && hasScreenDevice())
        QSKIP("this machine has a frame buffer or a DRM card; the row is for one without");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DISPLAY",
          "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_EGLFS_FB"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        // What Qt's platform plug-ins and the X libraries keep until exit is not the caller's leak.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!session.isEmpty()) {
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    }
    if (display == DeadDisplay) {
        const QString dead = displayWithoutServer();
        QVERIFY2(!dead.isEmpty(), "every display number tried has a server");
        env.insert(QStringLiteral("DISPLAY"), dead);
    }
    std::unique_ptr<e2e::PrivateXServer> bareServer;
    if (display == LiveDisplay || display == BareDisplay) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
    }
    if (display == BareDisplay) {
        bareServer = std::make_unique<e2e::PrivateXServer>();
        QVERIFY2(bareServer->start(QStringLiteral("1024x768")), qPrintable(bareServer->errors()));
        env.insert(QStringLiteral("DISPLAY"), bareServer->display());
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
    caller.setProcessChannelMode(QProcess::ForwardedChannels);
    caller.start(QStringLiteral(PEMBERLY_CHECK),
                 {QStringLiteral(PEMBERLY_LIB), QStringLiteral(PEMBERLY_SCRIPT),
                  dialogShown ? QStringLiteral("--dialog") : QStringLiteral("--no-dialog")});
    // The calls themselves time their returns; this only ends a caller that a dialog holds.
    const bool finished = caller.waitForFinished(30000);
    if (!finished) {
        caller.kill();
        caller.waitForFinished();
    }
    QVERIFY2(finished, "the caller waits on a dialog nobody answers");
    QCOMPARE(caller.exitStatus(), QProcess::NormalExit);
    QCOMPARE(caller.exitCode(), 0);
}

VISTRO_TEST_GUILESS_MAIN(tst_Platforms)
#include "tst_platforms.moc"
