// Vistro's refusals at start-up, as a program: a copy of Vistro in a test program folder (its own
// test.json, seeds and sign-on program) on a private X server of a chosen size, with a fresh user
// configuration. The agent answers the small-screen question. Every refusal ends the program with -1;
// the database step runs only on a screen large enough; the sign-on program's exit code alone decides
// whether start-up reaches the plug-in (which the test folder does not have, so the run then ends too).
#include <QStandardPaths>
#include <QTest>

#include <QTemporaryDir>

#include "E2eSupport.h"
#include "TestMain.h"

using e2e::binDir;

class StartupExitsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            QSKIP("Xvfb is needed (scripts/bootstrap.sh installs it).");
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("answer");       // to the small-screen question; -1: none asked
        QTest::addColumn<QString>("testJson"); // empty: no test.json
        QTest::addColumn<int>("signOnExit");   // -1: no sign-on program
        QTest::addColumn<bool>("reachesPlugin");
        QTest::addColumn<bool>("database");

        QTest::newRow("small screen, question refused")
            << "800x600" << 0 << R"({"userType": 1})" << 1 << false << false;
        QTest::newRow("small screen accepted: no database step, signed on")
            << "800x600" << 1 << R"({"userType": 1})" << 1 << true << false;
        QTest::newRow("large screen: database made, sign-on refused")
            << "1440x960" << -1 << R"({"userType": 1})" << 0 << false << true;
        QTest::newRow("sign-on program missing")
            << "1440x960" << -1 << R"({"userType": 1})" << -1 << false << true;
    }
    void refusals()
    {
        QFETCH(QString, screen);
        QFETCH(int, answer);
        QFETCH(QString, testJson);
        QFETCH(int, signOnExit);
        QFETCH(bool, reachesPlugin);
        QFETCH(bool, database);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath("program");
        QVERIFY(QDir().mkpath(program + "/maintain"));
        QVERIFY(QFile::copy(binDir() + "/Vistro", program + "/Vistro"));
        QVERIFY(QFile::setPermissions(program + "/Vistro", QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(binDir() + "/maintain/System.db.benchmark",
                            program + "/maintain/System.db.benchmark"));
        if (!testJson.isEmpty()) {
            QFile json(program + "/test.json");
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write(testJson.toUtf8());
        }
        if (signOnExit >= 0) {
            QVERIFY(QDir().mkpath(program + "/QorSSO"));
            QFile script(program + "/QorSSO/QorSSO");
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\nexit %1\n").arg(signOnExit).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }

        e2e::PrivateXServer xserver;
        QVERIFY2(xserver.start(screen), qPrintable(xserver.errors()));

        QProcessEnvironment env = e2e::isolatedEnvironment(folder.path(), xserver.display());
        env.insert("LD_LIBRARY_PATH", binDir());
        e2e::AgentProgram vistro;
        QVERIFY(vistro.start(program + "/Vistro", env, folder.path(), true));
        if (answer >= 0) {
            // The agent answers the question as the user would.
            QCOMPARE(vistro.ask(QString("answer %1").arg(answer)), QString("answered"));
        }
        QVERIFY2(vistro.waitForExit(30000), "Vistro did not end");
        xserver.stop();

        const QString err = QString::fromUtf8(vistro.process().readAllStandardError());
        QCOMPARE(vistro.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(vistro.process().exitCode(), 255); // -1
        QCOMPARE(err.contains("pq11 load plugin Camwise:"), reachesPlugin);
        QCOMPARE(QFile::exists(program + "/System.db"), database);
    }
};

VISTRO_TEST_GUILESS_MAIN(StartupExitsTest)
#include "tst_startupexits.moc"
