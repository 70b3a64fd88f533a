#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    // When the current Run began (read by the hook, on the loop's thread).
    std::chrono::steady_clock::time_point runStart;

protected:
    bool Run() override
    {
        const int now = ++concurrent;
        if (now > maxConcurrent) {
            maxConcurrent = now;
        }
        inside = true;
        runStart = std::chrono::steady_clock::now();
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

// Polls until cond holds. The deadline only ends a stuck run: on a loaded machine under a sanitizer a
// loop may be held off for seconds.
bool waitFor(const std::function<bool()>& cond)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond() && std::chrono::steady_clock::now() < deadline) {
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
        QVERIFY(c.BeginThread(100));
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
        QVERIFY(c.BeginThread(100));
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
                    (void)c.BeginThread(100); // races EndThread: either answer is fine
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

    // The loop pauses at least 1 ms between two calls of Run. Measured on the loop's own thread from
    // the end of one Run to the start of the next: a busy machine only makes the pause longer, never
    // shorter, so the check does not depend on how many Runs fit into some stretch of time.
    void idleLoopDoesNotSpin()
    {
        using Clock = std::chrono::steady_clock;
        constexpr int kRuns = 20;
        Counter c;
        c.stopAfter = kRuns;
        Clock::time_point lastEnd;
        Clock::duration shortest = Clock::duration::max();
        c.hook = [&](Counter& self, int n) {
            if (n > 1) {
                shortest = std::min(shortest, self.runStart - lastEnd);
            }
            lastEnd = Clock::now();
        };
        QVERIFY(c.BeginThread(100));
        QVERIFY(waitFor([&] { return !c.IsRunning(); }));
        c.EndThread();
        QCOMPARE(c.runs.load(), kRuns);
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(shortest).count();
        QVERIFY2(shortest >= std::chrono::milliseconds(1), QByteArray::number(qint64(micros)));
    }

    void destructorEndsThread()
    {
        auto* c = new Counter;
        QVERIFY(c->BeginThread(100));
        QVERIFY(waitFor([&] { return c->runs > 0; }));
        delete c; // must join before the object is gone (sanitizers check this)
    }
};

VISTRO_TEST_APPLESS_MAIN(TestSingleBaseThread)
#include "tst_singlebasethread.moc"
