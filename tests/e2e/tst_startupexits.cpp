// Vistro's refusals at start-up, as a program: a copy of Vistro in a test program folder (its own
// test.json, seeds and sign-on program) on a private X server of a chosen size, with a fresh user
// configuration. The agent answers the small-screen question. Every refusal ends the program with -1;
// the database step runs only on a screen large enough; the sign-on program's exit code alone decides
// whether start-up reaches the plug-in (which the test folder does not have, so the run then ends too).
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

namespace {

QString binDir()
{
    return qEnvironmentVariable("VISTRO_BIN_DIR");
}

} // namespace

class StartupExitsTest : public QObject
{
    Q_OBJECT

    // Starts Xvfb with the screen size on a free display; empty when it did not come up.
    static QString startDisplay(QProcess& xvfb, const QString& size)
    {
        int number = 170;
        while (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
               QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
            ++number;
        }
        xvfb.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", size + "x24", "-nolisten", "tcp"});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
                return QString(":%1").arg(number);
            }
            QTest::qWait(50);
        }
        return QString();
    }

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

        QProcess xvfb;
        const QString display = startDisplay(xvfb, screen);
        QVERIFY(!display.isEmpty());

        QProcess vistro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", folder.path());
        env.insert("LD_LIBRARY_PATH", binDir());
        env.insert("QT_PLUGIN_PATH", QCoreApplication::applicationDirPath() + "/agentplugins");
        env.insert("QT_QPA_GENERIC_PLUGINS", "vistroe2eagent");
        vistro.setProcessEnvironment(env);
        vistro.setWorkingDirectory(folder.path());
        vistro.start(program + "/Vistro", QStringList());
        QVERIFY(vistro.waitForStarted());
        if (answer >= 0) {
            // The agent answers the question as the user would.
            vistro.write(QString("1 answer %1\n").arg(answer).toUtf8());
        }
        const bool finished = vistro.waitForFinished(30000);
        if (!finished) {
            vistro.kill();
            vistro.waitForFinished(5000);
        }
        xvfb.terminate();
        xvfb.waitForFinished(5000);
        QVERIFY(finished);

        const QString out = QString::fromUtf8(vistro.readAllStandardOutput());
        const QString err = QString::fromUtf8(vistro.readAllStandardError());
        QCOMPARE(vistro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vistro.exitCode(), 255); // -1
        if (answer >= 0) {
            QVERIFY2(out.contains("E2E 1 answered"), qPrintable(out));
        }
        QCOMPARE(err.contains("pq11 load plugin Camwise:"), reachesPlugin);
        QCOMPARE(QFile::exists(program + "/System.db"), database);
    }
};

QTEST_GUILESS_MAIN(StartupExitsTest)
#include "tst_startupexits.moc"
