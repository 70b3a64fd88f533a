// A unit for tst_testrunner, run through the shared entry point: what its tests do is chosen by
// VISTRO_RUNNER_FIXTURE (mixed, rowsskipped, allskipped, initskipped, failed).
#include <QTest>

#include "TestMain.h"

class RunnerFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (mode() == "initskipped") {
            QSKIP("the unit's set-up found nothing to test");
        }
    }

    void whole()
    {
        if (mode() != "mixed") {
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
        if (row == 1 || mode() == "allskipped") {
            QSKIP("no sound card on this machine");
        }
        QVERIFY(mode() != "failed");
    }

private:
    static QByteArray mode() { return qgetenv("VISTRO_RUNNER_FIXTURE"); }
};

VISTRO_TEST_GUILESS_MAIN(RunnerFixture)
#include "runner_fixture.moc"
