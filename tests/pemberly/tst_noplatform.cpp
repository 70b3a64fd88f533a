// A C caller of the library in environments where Qt has no platform that starts: each export gives
// an empty name and 0 and the caller's process lives on. Run as a child process, so that Qt ending
// the process shows as a crash or a non-zero exit, not as the end of this test.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestMain.h"

namespace {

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

} // namespace

class tst_NoPlatform : public QObject
{
    Q_OBJECT

private slots:
    void callerLivesOn_data();
    void callerLivesOn();

private:
    QTemporaryDir m_runtime; // an empty runtime folder: no Wayland compositor in it
};

void tst_NoPlatform::callerLivesOn_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("session");  // XDG_SESSION_TYPE, empty: unset
    QTest::addColumn<bool>("deadDisplay"); // DISPLAY names a display without a server, else unset
    QTest::addColumn<bool>("dialogShown"); // a platform starts and the scripted dialog is answered

    QTest::newRow("DISPLAY without an X server") << ""
                                                 << "" << true << false;
    QTest::newRow("platform plug-in that does not exist") << "nosuchplatform"
                                                          << "" << false << false;
    QTest::newRow("no display at all") << ""
                                       << "" << false << false;
    QTest::newRow("fallback list where none starts") << "nosuchplatform;xcb"
                                                     << "" << true << false;
    QTest::newRow("Wayland session without a compositor") << ""
                                                          << "wayland" << true << false;
    QTest::newRow("xcb with arguments, no server") << "xcb:nograb"
                                                   << "" << true << false;
    QTest::newRow("fallback list reaching one that starts") << "nosuchplatform;offscreen"
                                                            << "" << true << true;
}

void tst_NoPlatform::callerLivesOn()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(bool, deadDisplay);
    QFETCH(bool, dialogShown);
    QVERIFY(m_runtime.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!session.isEmpty()) {
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    }
    if (deadDisplay) {
        const QString display = displayWithoutServer();
        QVERIFY2(!display.isEmpty(), "every display number tried has a server");
        env.insert(QStringLiteral("DISPLAY"), display);
    }

    QProcess caller;
    caller.setProcessEnvironment(env);
    caller.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{QStringLiteral(PEMBERLY_LIB), QStringLiteral(PEMBERLY_SCRIPT)};
    if (!dialogShown)
        args << QStringLiteral("--no-platform");
    caller.start(QStringLiteral(PEMBERLY_CHECK), args);
    QVERIFY(caller.waitForFinished(60000));
    QCOMPARE(caller.exitStatus(), QProcess::NormalExit);
    QCOMPARE(caller.exitCode(), 0);
}

VISTRO_TEST_GUILESS_MAIN(tst_NoPlatform)
#include "tst_noplatform.moc"
