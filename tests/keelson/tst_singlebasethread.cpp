#include <QtTest>

#include <atomic>
#include <thread>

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

protected:
    bool Run() override
    {
        inside = true;
        const int n = ++runs;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside = false;
        if (endFromRun) {
            EndThread();
        }
        return stopAfter < 0 || n < stopAfter;
    }
};

bool waitFor(const std::function<bool()>& cond)
{
    for (int i = 0; i < 2000 && !cond(); ++i) {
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

QTEST_APPLESS_MAIN(TestSingleBaseThread)
#include "tst_singlebasethread.moc"
