// How a program the end-to-end tests start ends: the agent keeps the GL driver that Qt's GLX
// integration loaded mapped to the very end (agent/E2eAgentExit.h says why), so the leak check at exit
// sees the driver's blocks as the running program does; and a block of our own dropped in such a
// program still fails it under the leak checker.
#include <QTest>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "E2eSupport.h"
#include "TestMain.h"

using e2e::binDir;

class ExitCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void endsAsItShould_data()
    {
        QTest::addColumn<bool>("leak");
        QTest::newRow("a clean end keeps the GL driver mapped") << false;
        QTest::newRow("a block of ours dropped fails the leak check") << true;
    }

    void endsAsItShould()
    {
        QFETCH(bool, leak);
#if !defined(__SANITIZE_ADDRESS__)
        if (leak) {
            QSKIP("Only the AddressSanitizer build checks leaks at exit.");
        }
#endif
        E2E_SKIP_UNLESS_VISTRO_RUNS();
        e2e::PrivateXServer xserver;
        QVERIFY2(xserver.start("1440x960"), qPrintable(xserver.errors()));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        e2e::AgentProgram vistro;
        QVERIFY(vistro.start(binDir() + "/Vistro", e2e::isolatedEnvironment(folder.path(), xserver.display()),
                             binDir(), true));
        if (leak) {
            QCOMPARE(vistro.ask("leak"), QString("leaked"));
        }
        QCOMPARE(vistro.ask("quit"), QString("bye"));
        QVERIFY2(vistro.waitForExit(60000), "Vistro did not end");
        const QString atExit = vistro.awaitAnswer("exit", 5000);
        const QString errors = QString::fromLocal8Bit(vistro.process().readAllStandardError());
        xserver.stop();

        if (leak) {
            QVERIFY2(errors.contains("LeakSanitizer: detected memory leaks"), qPrintable(errors.right(4000)));
            QVERIFY2(errors.contains("E2eAgent", Qt::CaseInsensitive), qPrintable(errors.right(4000)));
            QVERIFY(vistro.process().exitStatus() == QProcess::CrashExit || vistro.process().exitCode() != 0);
            return;
        }
        QVERIFY2(vistro.process().exitStatus() == QProcess::NormalExit, qPrintable(errors.right(4000)));
        QVERIFY2(!errors.contains("Sanitizer"), qPrintable(errors.right(4000)));
        const QRegularExpressionMatch drivers =
            QRegularExpression("^gl-drivers=(\\d+) mapped=(\\d+)$").match(atExit);
        QVERIFY2(drivers.hasMatch(), qPrintable("the agent said at exit: " + atExit));
        if (drivers.captured(1).toInt() == 0) {
            QSKIP("Qt loaded no GL driver on this X server.");
        }
        QCOMPARE(drivers.captured(2), drivers.captured(1));
    }
};

VISTRO_TEST_GUILESS_MAIN(ExitCheckTest)
#include "tst_exitcheck.moc"
