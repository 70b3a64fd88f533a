// A unit for tst_testrunner, run through the shared entry point: what its tests do is chosen by
// VISTRO_RUNNER_FIXTURE (mixed, rowsskipped, allskipped, initskipped, failed, noslots).
#include <QCoreApplication>
#include <QTest>

#include "TestMain.h"

namespace {

QByteArray fixtureMode()
{
    return qgetenv("VISTRO_RUNNER_FIXTURE");
}

} // namespace

class RunnerFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (fixtureMode() == "initskipped") {
            QSKIP("the unit's set-up found nothing to test");
        }
    }

    void whole()
    {
        if (fixtureMode() != "mixed") {
            QSKIP("no camera on this machine");
        }
    }

    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("first") << 1;
        QTest::newRow("second") << 2;
    }

    void rows()
    {
        QFETCH(int, row);
        if (row == 1 || fixtureMode() == "allskipped") {
            QSKIP("no sound card on this machine");
        }
        QVERIFY(fixtureMode() != "failed");
    }
};

// The slip that makes a unit test nothing: its test function sits under private:, where QtTest never
// looks, so only QtTest's own initTestCase and cleanupTestCase run, and pass.
class RunnerFixtureNoSlots : public QObject
{
    Q_OBJECT

private:
    void forgotten() { QFAIL("a function that is not a slot never runs"); }
};

namespace {

// QTEST_GUILESS_MAIN with a choice of class.
int runnerFixtureMain(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (fixtureMode() == "noslots") {
        RunnerFixtureNoSlots test;
        return QTest::qExec(&test, argc, argv);
    }
    RunnerFixture test;
    return QTest::qExec(&test, argc, argv);
}

[[maybe_unused]] const bool registered = vistro::test::registerUnit(__FILE__, &runnerFixtureMain);

} // namespace

#include "runner_fixture.moc"
