/*
 * Qt Test cases for camwise::ClockTimer. They check when it fires against a keelson::VirtualClock
 * and that it still fires on the real clock. Each virtual-clock test builds the clock, moves it
 * with advance, and then runs SETTLE or sendPostedEvents so the timer's posted look at the time
 * can run and emit timeout. Other cases cover a long stall, stop, restart and delete from inside
 * the timeout handler, and timers deleted while another thread runs.
 */
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include "ClockSettle.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using camwise::ClockTimer;

class TestClockTimer : public QObject
{
    Q_OBJECT
private slots:
    void ticksOnTheVirtualClock()
    {
        keelson::VirtualClock clock;
        ClockTimer timer;
        QSignalSpy ticks(&timer, &ClockTimer::timeout);
        // With a period of 1000 ms, an advance of 999 gives no tick and one more ms gives the
        // first tick.
        timer.start(1000);
        QVERIFY(timer.isActive());
        clock.advance(999);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 0);
        clock.advance(1);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 1);
        clock.advance(1000);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 2);
        // a long stall gives one tick, then the period runs from there
        clock.advance(5000);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 3);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 3);
        clock.advance(999);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 3);
        clock.advance(1);
        SETTLE(&timer);
        QCOMPARE(ticks.count(), 4);
    }

    // A move of the virtual clock is all a tick needs: no real time passes before it.
    void tickFollowsTheMoveAtOnce()
    {
        keelson::VirtualClock clock;
        ClockTimer timer;
        QSignalSpy ticks(&timer, &ClockTimer::timeout);
        timer.start(60000);
        clock.advance(59999);
        // Only posted events are delivered here, with no waiting. lastLookMs equal to
        // TimeUtil::TickMs shows the timer has already read the moved clock.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticks.count(), 0);
        QCOMPARE(timer.lastLookMs(), TimeUtil::TickMs());
        clock.advance(1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticks.count(), 1);
    }

    // Timers come and go on this thread while another thread moves the clock: a look posted for a
    // timer that is gone never runs (the sanitizer builds see to the memory).
    void destroyedWhileTheClockMoves()
    {
        keelson::VirtualClock clock;
        std::atomic<bool> stop{false};
        // This thread keeps calling TimeUtil::SleepMs until stop is set, while this thread creates
        // and deletes timers.
        std::thread mover([&stop] {
            while (!stop) {
                TimeUtil::SleepMs(1);
            }
        });
        int ticks = 0;
        for (int i = 0; i < 100; ++i) {
            auto* timer = new ClockTimer;
            connect(timer, &ClockTimer::timeout, [&ticks] { ++ticks; });
            timer->start(1);
            QCoreApplication::processEvents();
            // Each timer is deleted after one round of events, while a look may still be posted
            // for it.
            delete timer;
        }
        stop = true;
        mover.join();
        // Flushing the posted events after every timer is gone must add no ticks.
        const int seen = ticks;
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticks, seen);
    }

    void stopAndRestartFromTheTick_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stopped by its receiver") << false;
        QTest::newRow("restarted by its receiver") << true;
    }

    void stopAndRestartFromTheTick()
    {
        QFETCH(bool, restart);
        keelson::VirtualClock clock;
        ClockTimer timer;
        int ticks = 0;
        connect(&timer, &ClockTimer::timeout, [&] {
            ++ticks;
            // The receiver either stops the timer or restarts it with 300 ms. After the first
            // tick, 299 ms give nothing and one more ms ticks only in the restart row.
            restart ? timer.start(300) : timer.stop();
        });
        timer.start(100);
        clock.advance(100);
        SETTLE(&timer);
        QCOMPARE(ticks, 1);
        QCOMPARE(timer.isActive(), restart);
        clock.advance(299);
        SETTLE(&timer);
        QCOMPARE(ticks, 1);
        clock.advance(1);
        SETTLE(&timer);
        QCOMPARE(ticks, restart ? 2 : 1);
    }

    void deletedByItsReceiver()
    {
        keelson::VirtualClock clock;
        auto* timer = new ClockTimer;
        QPointer<ClockTimer> watch(timer);
        // The timer is deleted inside its own timeout, and QTRY waits until the QPointer reports
        // it gone.
        connect(timer, &ClockTimer::timeout, [timer] { delete timer; });
        timer->start(10);
        clock.advance(10);
        QTRY_VERIFY(watch.isNull());
    }

    void realClockTicks()
    {
        ClockTimer timer;
        QSignalSpy ticks(&timer, &ClockTimer::timeout);
        timer.start(1);
        // Waits up to 5000 ms of real time for the first tick.
        QVERIFY(ticks.wait(5000));
        timer.stop();
        QVERIFY(!timer.isActive());
    }
};

VISTRO_TEST_MAIN(TestClockTimer)
#include "tst_clocktimer.moc"
