// The stoppers of process-wide threads: each runs once, the newest first, and one that registers
// while the stoppers run waits for the next call.
#include <QTest>

#include <vector>

#include "TestMain.h"
#include "keelson/ProcessThreads.h"

class TestProcessThreads : public QObject
{
    Q_OBJECT

private slots:
    void stoppersRunOnceNewestFirst()
    {
        std::vector<int> ran;
        keelson::RegisterThreadStopper([&ran] { ran.push_back(1); });
        const int gone = keelson::RegisterThreadStopper([&ran] { ran.push_back(2); });
        keelson::RegisterThreadStopper([&ran] {
            ran.push_back(3);
            // A thread started again while the program ends its threads registers anew.
            keelson::RegisterThreadStopper([&ran] { ran.push_back(4); });
        });
        keelson::UnregisterThreadStopper(gone);
        keelson::UnregisterThreadStopper(12345); // not registered: nothing happens

        keelson::StopProcessThreads();
        QCOMPARE(ran, (std::vector<int>{3, 1}));
        keelson::StopProcessThreads();
        QCOMPARE(ran, (std::vector<int>{3, 1, 4}));
        keelson::StopProcessThreads();
        QCOMPARE(ran.size(), size_t(3));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestProcessThreads)
#include "tst_processthreads.moc"
