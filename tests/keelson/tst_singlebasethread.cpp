#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include "TestMain.h"
#include "keelson/SingleBaseThread.h"

namespace {
class Counter : public keelson::CSingleBaseThreadNoAssert
{
public:
    ~Counter() override { EndThread(); }
    std::atomic<int> runs{0};
    std::atomic<bool> inside{false};
    std::atomic<int> stopAfter{-1};
    std::atomic<bool> endFromRun{false};
    // Runs at the end of the n-th Run (1-based), on the loop's thread.
    std::function<void(Counter&, int)> hook;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};

protected:
    bool Run() override
    {
        const int now = ++concurrent;
        if (now > maxConcurrent) {
            maxConcurrent = now;
        }
        inside = true;
        const int n = ++runs;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (hook) {
            hook(*this, n);
        }
        inside = false;
        --concurrent;
        if (endFromRun) {
            EndThread();
        }
        return stopAfter < 0 || n < stopAfter;
    }
};

bool waitFor(const std::function<bool()>& cond)
{
    for (int i = 0; i < 5000 && !cond(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}
} // namespace

class TestSingleBaseThread : public QObject
{
    Q_OBJECT
private slots:
    void startStopStart()
    {
        Counter c;
        c.EndThread(); // never started: returns at once
        QVERIFY(c.BeginThread(100));
        QVERIFY(c.BeginThread(100)); // second begin while running: no second thread
        QVERIFY(waitFor([&] { return c.runs > 3; }));
        c.EndThread();
        QVERIFY(!c.inside);
        QVERIFY(!c.IsRunning());
        const int after = c.runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QCOMPARE(c.runs.load(), after);
        QVERIFY(c.BeginThread(100));
        QVERIFY(waitFor([&] { return c.runs > after; }));
        c.EndThread();
    }

    void falseRunEndsTheLoop()
    {
        Counter c;
        c.stopAfter = 3;
        c.BeginThread(100);
        QVERIFY(waitFor([&] { return !c.IsRunning(); }));
        QCOMPARE(c.runs.load(), 3);
        c.EndThread();
        c.stopAfter = -1;
        QVERIFY(c.BeginThread(100)); // restartable after it ended by itself
        QVERIFY(waitFor([&] { return c.runs > 3; }));
    }

    void endFromInsideRunDoesNotDeadlock()
    {
        Counter c;
        c.endFromRun = true;
        c.BeginThread(100);
        QVERIFY(waitFor([&] { return !c.IsRunning(); }));
        QCOMPARE(c.runs.load(), 1);
    }

    // Restarts that meet a loop on its way out: the start must not be lost, and the old Run must
    // have returned before the new loop calls Run.
    void beginMeetsEndingLoop_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("endInRun");
        QTest::addColumn<bool>("beginInRun");
        QTest::newRow("end from Run, begin from outside") << -1 << true << false;
        QTest::newRow("end then begin from the same Run") << -1 << true << true;
        QTest::newRow("begin while the last Run returns false") << 1 << false << false;
    }

    void beginMeetsEndingLoop()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, endInRun);
        QFETCH(bool, beginInRun);
        Counter c;
        c.stopAfter = stopAfter;
        std::atomic<bool> inFirst{false};
        std::atomic<bool> release{false};
        std::atomic<bool> beganInRun{false};
        c.hook = [&](Counter& self, int n) {
            if (n != 1) {
                return;
            }
            if (endInRun) {
                self.EndThread();
            }
            if (beginInRun) {
                beganInRun = self.BeginThread(100);
                return;
            }
            inFirst = true;
            waitFor([&] { return release.load(); });
        };
        QVERIFY(c.BeginThread(100));
        if (!beginInRun) {
            QVERIFY(waitFor([&] { return inFirst.load(); }));
            std::thread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                release = true;
            });
            QVERIFY(c.BeginThread(100)); // the first Run is still inside, about to end its loop
            releaser.join();
        } else {
            QVERIFY(waitFor([&] { return c.runs > 0; }));
        }
        // The loop goes on after the first Run (it ends by itself after the second when stopAfter is 1).
        QVERIFY2(waitFor([&] { return c.runs >= (stopAfter > 0 ? 2 : 3); }),
                 QByteArray::number(c.runs.load()));
        QVERIFY(c.IsRunning() || stopAfter > 0);
        c.EndThread();
        QVERIFY(!c.inside);
        QCOMPARE(c.maxConcurrent.load(), 1);
        if (beginInRun) {
            QVERIFY(beganInRun);
        }
    }

    void racingBeginAndEndNeverOverlap()
    {
        Counter c;
        auto hammer = [&](bool beginFirst) {
            for (int i = 0; i < 200; ++i) {
                if ((i % 2 == 0) == beginFirst) {
                    c.BeginThread(100);
                } else {
                    c.EndThread();
                }
            }
        };
        std::thread a(hammer, true);
        std::thread b(hammer, false);
        a.join();
        b.join();
        c.EndThread();
        QVERIFY(!c.inside);
        QVERIFY(!c.IsRunning());
        QVERIFY(c.maxConcurrent <= 1);
    }

    void idleLoopDoesNotSpin()
    {
        Counter c;
        c.BeginThread(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.EndThread();
        // With a 1 ms pause between calls a spinning loop would run tens of thousands of times.
        QVERIFY2(c.runs < 150, QByteArray::number(c.runs.load()));
    }

    void destructorEndsThread()
    {
        auto* c = new Counter;
        c->BeginThread(100);
        QVERIFY(waitFor([&] { return c->runs > 0; }));
        delete c; // must join before the object is gone (sanitizers check this)
    }
};

VISTRO_TEST_APPLESS_MAIN(TestSingleBaseThread)
#include "tst_singlebasethread.moc"
