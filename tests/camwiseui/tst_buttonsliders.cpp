/*
 * Qt Test cases for the button-and-slider widgets. They cover WebCamCButtonSlider's press-and-hold
 * repeat, value box and tool tip; CBtnSlider's value relay and styling; CSpecialBtnSlider's
 * release mode; and WebCamCSlider's handle press and refused press. The hold test moves a
 * keelson::VirtualClock by WebCamCButtonSlider::kRepeatMs and calls SETTLE, so each repeat runs
 * without real waiting. Debug logging is turned off once for the whole class, and init hides the
 * tool tip before each test so text left by one test cannot satisfy the next.
 */
#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QLoggingCategory>
#include <QToolTip>

#include "CBtnSlider.h"
#include "ClockSettle.h"
#include "TestMain.h"
#include "WebCamCButtonSlider.h"
#include "WebCamCSlider.h"
#include "keelson/TimeTestControl.h"
#include "quillet/CLineEdit.h"
#include "quillet/CPushButton.h"

using namespace camwise;

class TestButtonSliders : public QObject
{
    Q_OBJECT
private slots:
    // every step logs its tool tip
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }
    // QTest calls init before every test function and before every data row.
    void init() { QToolTip::hideText(); }

    void holdingAButtonRepeats_data()
    {
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("step");
        QTest::newRow("plus") << true << 5;
        QTest::newRow("minus") << false << -5;
    }

    void holdingAButtonRepeats()
    {
        QFETCH(bool, plus);
        QFETCH(int, step);
        keelson::VirtualClock clock;
        WebCamCButtonSlider frame(nullptr, 0);
        frame.resize(300, 30);
        // With a range of 0..100, a step of 5 and a start of 50, three ticks give 55, 60 and 65
        // for plus, and 45, 40 and 35 for minus.
        frame.slider()->setRange(0, 100);
        frame.slider()->setSingleStep(5);
        frame.slider()->setValue(50);
        frame.show();
        // The tip hides when the window is activated: let that happen before the ticks show it.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The two buttons have different types, so the plus one is cast to give the conditional a
        // common type.
        QWidget* button = plus ? static_cast<QWidget*>(frame.addButton()) : frame.minusButton();

        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(frame.slider()->value(), 50); // a press alone does not step
        for (int i = 1; i <= 3; ++i) {
            clock.advance(WebCamCButtonSlider::kRepeatMs);
            SETTLE(&frame);
            QCOMPARE(frame.slider()->value(), 50 + i * step);
            // every step shows its value over the handle and in the box
            QCOMPARE(QToolTip::text(), QString::number(50 + i * step));
            QCOMPARE(frame.valueEdit()->text(), QString::number(50 + i * step));
        }
        QTest::mouseRelease(button, Qt::LeftButton);
        // The release counts as one more click, giving 50 + 4 * 5 = 70 for plus and 30 for minus.
        QCOMPARE(frame.slider()->value(), 50 + 4 * step); // the click at release
        // Ten more periods after the release change nothing, which shows the repeat stopped.
        clock.advance(10 * WebCamCButtonSlider::kRepeatMs);
        SETTLE(&frame);
        QCOMPARE(frame.slider()->value(), 50 + 4 * step);
    }

    void valueBox()
    {
        // With the box shown, the read-only edit follows every slider value.
        WebCamCButtonSlider withBox(nullptr, 0);
        QVERIFY(!withBox.valueEdit()->isHidden());
        QVERIFY(withBox.valueEdit()->isReadOnly());
        withBox.slider()->setValue(33);
        QCOMPARE(withBox.valueEdit()->text(), QStringLiteral("33"));
        QVERIFY(withBox.slider()->showToolTip());
        QCOMPARE(withBox.slider()->orientation(), Qt::Horizontal);

        // CBtnSlider hides the value box, draws the add button without a border and puts a colour
        // into the slider's style.
        CBtnSlider styled;
        QVERIFY(styled.valueEdit()->isHidden());
        QCOMPARE(styled.addButton()->styleSheet(), QStringLiteral("border:none;"));
        QVERIFY(styled.slider()->styleSheet().contains(QLatin1String("#5864FF")));
    }

    void btnSliderRelaysEveryChange()
    {
        CBtnSlider slider;
        slider.setRange(10, 20);
        QCOMPARE(slider.minimum(), 10);
        QSignalSpy changed(&slider, &CBtnSlider::signalValueChanged);
        // A single setValue gives exactly one signalValueChanged, carrying the new value.
        slider.setValue(15);
        QCOMPARE(slider.value(), 15);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toInt(), 15);
    }

    void specialSliderInReleaseMode()
    {
        CSpecialBtnSlider slider;
        slider.resize(300, 30);
        slider.setRange(0, 100);
        slider.setValue(40);
        // In release mode, setValue is silent and only a button click emits a signal. The click
        // below steps once from 45 to 46.
        slider.setReleaseMode();
        slider.show();
        QSignalSpy changed(&slider, &CBtnSlider::signalValueChanged);
        slider.setValue(45);
        QCOMPARE(changed.count(), 0); // moves are silent now

        QTest::mouseClick(slider.addButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toInt(), 46);
    }

    void pressOnTheHandleCentresItAndDrags()
    {
        WebCamCSlider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(50);
        slider.resize(200, 24);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        // handleRect is not valid until the slider has painted once, so QTRY waits for that.
        QTRY_VERIFY(slider.handleRect().isValid()); // painted once
        const QRect handle = slider.handleRect();
        // The press lands just inside the handle's right edge, off centre, so the test can see the
        // handle jump to centre under the cursor.
        const QPoint press(handle.right() - 1, handle.center().y());
        QSignalSpy pressed(&slider, &WebCamCSlider::SignalPressed);
        QSignalSpy released(&slider, &WebCamCSlider::SignalReleased);
        QSignalSpy changedAtRelease(&slider, &WebCamCSlider::SignalValueChangedReleased);

        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(slider.isSliderDown());
        QVERIFY(slider.value() > 50);
        // repaint refreshes handleRect so that it shows the handle's new place after the press.
        slider.repaint();
        QVERIFY(qAbs(slider.handleRect().center().x() - press.x()) <= 1);
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(released.count(), 1);
        // The release emits SignalValueChangedReleased exactly once.
        QCOMPARE(changedAtRelease.count(), 1);
    }

    void refusedPressSignalsNothing()
    {
        WebCamCSlider slider(Qt::Horizontal);
        // A range of 7..7 leaves nothing to move, so the press is refused: no SignalPressed is
        // emitted and the slider is not down.
        slider.setRange(7, 7);
        slider.resize(200, 24);
        slider.show();
        QSignalSpy pressed(&slider, &WebCamCSlider::SignalPressed);
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 12));
        QCOMPARE(pressed.count(), 0);
        QVERIFY(!slider.isSliderDown());
    }
};

VISTRO_TEST_MAIN(TestButtonSliders)
#include "tst_buttonsliders.moc"
