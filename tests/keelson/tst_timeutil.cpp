/*
 * Tests keelson::VirtualClock, which takes over TimeUtil while an instance lives. Under it,
 * SleepMs returns at once while moving TickMs, Now and the clock's sleep total forward, and
 * advance moves time as well. Watchers added with AddClockWatcher are called when the virtual
 * clock is switched in and on each later move. After the clock is destroyed, TimeUtil is real
 * again. Further checks cover the sortable short date-time string and the round trip between local
 * encoding and UTF-8.
 */
#include <QRegularExpression>
#include <QTest>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "TestMain.h"
#include "keelson/ClockWatch.h"
#include "keelson/CodeConvert.h"
#include "keelson/TimeTestControl.h"
#include "keelson/TimeUtil.h"

class TestTimeUtil : public QObject
{
    Q_OBJECT
private slots:
    void virtualWaitReturnsAtOnce()
    {
        keelson::VirtualClock clock;
        QElapsedTimer timer;
        timer.start();
        const int64_t before = TimeUtil::TickMs();
        const time_t wallBefore = TimeUtil::Now();
        TimeUtil::SleepMs(60000);
        // A real sleep would take the whole minute; half of it leaves room for any busy machine.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(TimeUtil::TickMs() - before, int64_t(60000));
        QCOMPARE(TimeUtil::Now() - wallBefore, time_t(60));
        QCOMPARE(clock.sleptMs(), int64_t(60000));
        clock.advance(500);
        QCOMPARE(TimeUtil::TickMs() - before, int64_t(60500));
    }

    void realClockAfterVirtual()
    {
        {
            keelson::VirtualClock clock;
        }
        // Once the VirtualClock is destroyed, TimeUtil goes back to real time, so a 20 ms sleep
        // must take at least 20 real ms.
        QVERIFY(!TimeUtil::IsVirtual());
        const int64_t a = TimeUtil::TickMs();
        TimeUtil::SleepMs(20);
        QVERIFY(TimeUtil::TickMs() - a >= 20);
    }

    // Timers on this clock wait on real timers; only a move of the virtual clock calls the watchers,
    // and a removed watcher is never called again, even while another thread moves the clock.
    void watchersSeeEveryMoveOfTheVirtualClock()
    {
        std::atomic<int> calls{0};
        const int id = keelson::AddClockWatcher([&calls] { ++calls; });
        TimeUtil::SleepMs(1);
        QCOMPARE(calls.load(), 0); // the real clock wakes its timers itself
        {
            keelson::VirtualClock clock;
            const int switched = calls.load();
            QVERIFY(switched >= 1);
            clock.advance(1000);
            TimeUtil::SleepMs(5);
            // One call comes from advance(1000) and one from the 5 ms sleep.
            QCOMPARE(calls.load(), switched + 2);
        }
        keelson::RemoveClockWatcher(id);
        const int before = calls.load();

        keelson::VirtualClock clock;
        std::atomic<bool> stop{false};
        std::thread mover([&stop] {
            while (!stop) {
                TimeUtil::SleepMs(1);
            }
        });
        std::atomic<int> late{0};
        // 200 rounds of add-then-remove race the mover thread's sleeps. A watcher that still runs
        // after its removal sees alive as false and counts as late.
        for (int i = 0; i < 200; ++i) {
            auto alive = std::make_shared<std::atomic<bool>>(true);
            const int w = keelson::AddClockWatcher([alive, &late] {
                if (!alive->load()) {
                    ++late;
                }
            });
            keelson::RemoveClockWatcher(w);
            alive->store(false);
        }
        stop = true;
        mover.join();
        QCOMPARE(late.load(), 0);
        // The first watcher was removed before this clock was created, so neither the switch nor
        // the mover's sleeps may reach it.
        QCOMPARE(calls.load(), before);
    }

    void shortDatetimeIsAFileNameThatSorts()
    {
        const time_t t = 1700000000;
        const QString a = QString::fromStdString(TimeUtil::TimeT2StrShortDatetime(t));
        const QString b = QString::fromStdString(TimeUtil::TimeT2StrShortDatetime(t + 61));
        const QString c = QString::fromStdString(TimeUtil::TimeT2StrShortDatetime(t + 86400 * 40));
        // The format is eight digits, an underscore and six digits. With fixed widths, string
        // order matches time order across both a 61-second step and a 40-day jump.
        QVERIFY(QRegularExpression("^\\d{8}_\\d{6}$").match(a).hasMatch());
        QVERIFY(a < b && b < c);
    }

    void codeConversionRoundTrips()
    {
        const std::string text = "Kamera \xc3\xa4\xc3\xb6";
        QCOMPARE(LocalToUTF8(UTF8ToLocal(text)), text);
        QCOMPARE(UTF8ToLocal(""), std::string());
    }
};

VISTRO_TEST_APPLESS_MAIN(TestTimeUtil)
#include "tst_timeutil.moc"
