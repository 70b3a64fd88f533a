/*
 * Exercises CountDownWidget under a virtual clock. The widget is checked for where it places
 * itself, then counted down from "5S" one step per kTickMs tick until it emits signalStartExecTask
 * once and shows "Calibrating...". After that, each onTaskFinished starts a poll that emits
 * signalUpdateWhiteBalance on every tick, and the cases check how each poll ends. The helpers tick
 * and countDown advance the clock and call SETTLE before each check, so the widget's timer has
 * fired by the time a count or label is read.
 */
#include <QSignalSpy>
#include <QTest>

#include <QLabel>

#include "ClockSettle.h"
#include "CountDownWidget.h"
#include "TestMain.h"
#include "keelson/TimeTestControl.h"

using namespace camwise;

namespace {
// Builds the report list for ticks that end no poll; n of zero or less gives an empty list.
QList<bool> falses(int n)
{
    QList<bool> list;
    for (int i = 0; i < n; ++i) {
        list << false;
    }
    return list;
}
} // namespace

class TestCountDown : public QObject
{
    Q_OBJECT
private:
    // One virtual second, and the tick it brings.
    static void tick(keelson::VirtualClock& clock, CountDownWidget& widget, QSignalSpy& spy,
                     int expectedCount)
    {
        // expectedCount is the running total since the spy was made, not the count for this tick
        // alone.
        clock.advance(CountDownWidget::kTickMs);
        SETTLE(&widget);
        QCOMPARE(spy.count(), expectedCount);
    }

    // Counts down to the calibration and returns with the widget waiting for the task.
    static void countDown(keelson::VirtualClock& clock, CountDownWidget& widget)
    {
        // The spy is made here, so only this countdown's start signals are counted.
        QSignalSpy start(&widget, &CountDownWidget::signalStartExecTask);
        // The label reads "5S" from construction, and the first four ticks move it to 4S, 3S, 2S
        // and 1S.
        for (int shown = 4; shown >= 1; --shown) {
            clock.advance(CountDownWidget::kTickMs);
            SETTLE(&widget);
            QCOMPARE(widget.timeLabel()->text(), QStringLiteral("%1S").arg(shown));
            QCOMPARE(start.count(), 0);
        }
        // The fifth tick starts the task instead of showing "0S".
        clock.advance(CountDownWidget::kTickMs);
        SETTLE(&widget);
        QCOMPARE(start.count(), 1);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("Calibrating..."));
    }

private slots:
    void placement_data()
    {
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QRect>("geometry");
        // Unparented, the widget keeps its own 218 x 161 size at the origin; centred, the corner
        // is 100 + (400 - 150) / 2 = 225 and 50 + (300 - 150) / 2 = 125.
        QTest::newRow("without a widget to centre on") << false << QRect(0, 0, 218, 161);
        // a 400 x 300 window at (100, 50): a square of side 150 in its middle
        QTest::newRow("over a preview window") << true << QRect(225, 125, 150, 150);
    }

    void placement()
    {
        QFETCH(bool, centred);
        QFETCH(QRect, geometry);
        QWidget preview;
        preview.setGeometry(100, 50, 400, 300);
        preview.show();
        // The preview must be mapped before the widget is built, because the widget takes its
        // position in its constructor.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        CountDownWidget widget(centred ? &preview : nullptr);
        QCOMPARE(widget.geometry(), geometry);
        QCOMPARE(widget.windowModality(), Qt::ApplicationModal);
        QVERIFY(widget.windowFlags() & Qt::FramelessWindowHint);
        // Qt::Tool shares bits with Qt::Window, so only an exact masked match proves the tool flag
        // is set.
        QCOMPARE(widget.windowFlags() & Qt::Tool, Qt::Tool);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("5S"));
    }

    void countsDownFiveSecondsThenStartsOnce()
    {
        keelson::VirtualClock clock;
        CountDownWidget widget(nullptr);
        widget.show();
        QSignalSpy start(&widget, &CountDownWidget::signalStartExecTask);
        // One millisecond short of a tick leaves "5S": the tick never comes early.
        clock.advance(CountDownWidget::kTickMs - 1);
        SETTLE(&widget);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("5S"));
        clock.advance(1);
        SETTLE(&widget);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("4S"));
        clock.advance(3 * CountDownWidget::kTickMs);
        // ticks missed while the loop was busy are not made up
        SETTLE(&widget);
        // A single catch-up tick fires, so the label reads 3S, not 1S.
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("3S"));
        // 3S to 2S, 2S to 1S, then the start; the widget stays visible while the task runs.
        for (int i = 0; i < 3; ++i) {
            clock.advance(CountDownWidget::kTickMs);
            SETTLE(&widget);
        }
        QCOMPARE(start.count(), 1);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("Calibrating..."));
        QVERIFY(widget.isVisible());
    }

    void pollEndings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QList<bool>>("reports");
        // Each list holds the expected arguments of signalUpdateWhiteBalance, in order; a true
        // report is the time-out.
        QTest::newRow("owner stops the wait") << "stop after 3" << falses(3);
        QTest::newRow("owner never stops: time-out at the tenth tick")
            << "never stop" << falses(9) + QList<bool>{true};
        // 4 + 9 + 1: the second onTaskFinished resets the count, so a full ten ticks follow it.
        QTest::newRow("report during the poll restarts it")
            << "report again after 4" << falses(4 + 9) + QList<bool>{true};
        QTest::newRow("task never reports") << "no report" << QList<bool>{true};
    }

    void pollEndings()
    {
        QFETCH(QString, ending);
        QFETCH(QList<bool>, reports);
        keelson::VirtualClock clock;
        CountDownWidget widget(nullptr);
        widget.show();
        countDown(clock, widget);
        QSignalSpy update(&widget, &CountDownWidget::signalUpdateWhiteBalance);

        // No onTaskFinished, so no poll starts, but the widget still gives up after kPollTicks
        // ticks with a single true report.
        if (ending == QLatin1String("no report")) {
            for (int i = 0; i < CountDownWidget::kPollTicks - 1; ++i) {
                clock.advance(CountDownWidget::kTickMs);
                SETTLE(&widget);
                QVERIFY(widget.isVisible());
            }
            QCOMPARE(update.count(), 0); // nothing to re-read while no task has ended
            tick(clock, widget, update, 1);
        } else {
            widget.onTaskFinished();
            if (ending == QLatin1String("stop after 3")) {
                for (int i = 1; i <= 3; ++i) {
                    tick(clock, widget, update, i);
                }
                // The next tick hides the widget without adding a fourth report.
                widget.setKeepWaiting(false);
                clock.advance(CountDownWidget::kTickMs);
                SETTLE(&widget);
                QVERIFY(!widget.isVisible());
            } else if (ending == QLatin1String("never stop")) {
                for (int i = 1; i <= 10; ++i) {
                    tick(clock, widget, update, i);
                    // The widget is still visible after nine false reports and hidden after the
                    // tenth tick's true one.
                    QCOMPARE(widget.isVisible(), i < 10);
                }
            } else {
                for (int i = 1; i <= 4; ++i) {
                    tick(clock, widget, update, i);
                }
                widget.onTaskFinished();
                for (int i = 5; i <= 14; ++i) {
                    tick(clock, widget, update, i);
                    QCOMPARE(widget.isVisible(), i < 14);
                }
            }
        }
        QVERIFY(!widget.isVisible());
        QList<bool> got;
        // Only the first argument of each emission is collected.
        for (const QList<QVariant>& args : qAsConst(update)) {
            got << args.at(0).toBool();
        }
        QCOMPARE(got, reports);
        QCOMPARE(widget.timeLabel()->text(), QStringLiteral("Calibrating..."));

        // the poll is over: more time, or a late report, brings nothing
        widget.onTaskFinished();
        // Twenty ticks is twice a full poll, yet the count must not grow.
        clock.advance(20 * CountDownWidget::kTickMs);
        SETTLE(&widget);
        QCOMPARE(update.count(), reports.size());
        QVERIFY(!widget.isVisible());
    }
};

VISTRO_TEST_MAIN(TestCountDown)
#include "tst_countdown.moc"
