// The shared entry point (TestRunner.cpp) on a fixture unit: a unit that skipped every test it has
// exits with the code CTest shows as skipped and names the reasons; one that ran any test or row, or
// failed, keeps QtTest's code; one that ran no test function at all fails, saying so; a unit given
// arguments runs as QtTest alone would.
#include <QProcess>
#include <QTest>

#include "TestMain.h"

class TestRunnerExit : public QObject
{
    Q_OBJECT

private slots:
    void exitCode_data();
    void exitCode();
};

void TestRunnerExit::exitCode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QString>("says");
    const int skipped = VISTRO_TEST_SKIP_CODE;
    const QString camera = QStringLiteral("no camera on this machine");
    const QString sound = QStringLiteral("no sound card on this machine");
    QTest::newRow("one row ran") << "mixed" << QStringList() << 0 << QStringList() << QString();
    QTest::newRow("a test skipped, a row ran")
        << "rowsskipped" << QStringList() << 0 << QStringList() << QString();
    QTest::newRow("every test and row skipped")
        << "allskipped" << QStringList() << skipped << QStringList{camera, sound} << QString();
    QTest::newRow("set-up skipped") << "initskipped" << QStringList() << skipped
                                    << QStringList{QStringLiteral("the unit's set-up found nothing to test")}
                                    << QString();
    QTest::newRow("a row failed beside skips")
        << "failed" << QStringList() << 1 << QStringList() << QString();
    QTest::newRow("no test function ran")
        << "noslots" << QStringList() << 1 << QStringList()
        << QStringLiteral("FAIL!  : runner_fixture ran no test function, only QtTest's own initTestCase "
                          "and cleanupTestCase: are its tests declared under \"private slots:\"?");
    QTest::newRow("arguments: QtTest's code")
        << "allskipped" << QStringList{QStringLiteral("whole")} << 0 << QStringList() << QString();
}

void TestRunnerExit::exitCode()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QStringList, reasons);
    QFETCH(QString, says);
    QProcess fixture;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTRO_RUNNER_FIXTURE"), mode);
    fixture.setProcessEnvironment(env);
    fixture.start(QStringLiteral(VISTRO_RUNNER_FIXTURE_PROGRAM), arguments);
    QVERIFY(fixture.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(fixture.readAllStandardOutput());
    QCOMPARE(fixture.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fixture.exitCode(), code);
    QStringList named;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Skipped: "))) {
            named << line.mid(9);
        }
    }
    QCOMPARE(named, reasons);
    QVERIFY2(output.contains(says), qPrintable(output));
    // QtTest's own report still comes on standard output.
    QVERIFY2(output.contains(QLatin1String("Totals: ")), qPrintable(output));
}

VISTRO_TEST_GUILESS_MAIN(TestRunnerExit)
#include "tst_testrunner.moc"
