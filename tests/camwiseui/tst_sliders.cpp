/*
 * Qt Test cases that drive CComboBox, CSlider and CSliderLineEdit through hand-built mouse events,
 * focus changes and direct signal emission, then check what they report. Each private slot is one
 * test, and a slot ending in _data supplies the rows its partner fetches. ProbeSlider reads the
 * handle's on-screen rectangle so presses can be aimed at the groove or at the handle. QSignalSpy
 * counts the value, release and focus signals each widget emits.
 */
#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "CComboBox.h"
#include "CSlider.h"
#include "CSliderLineEdit.h"
#include "TestMain.h"

using namespace camwise;

namespace {

// Opens protected parts of the slider to the test.
class ProbeSlider : public CSlider
{
public:
    using CSlider::CSlider;
    // Asks the current style for the handle rectangle using the slider's own options, so the
    // result follows the slider's value, orientation and size at the moment of the call.
    QRect handleRect()
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

// Builds the press by hand so the button pressed and the buttons held can differ. The event is
// delivered synchronously, so its accepted flag already shows whether the widget took the press.
bool sendPress(QWidget* target, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Nothing is held once the button is up, hence NoButton for the held set.
void sendRelease(QWidget* target, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestSliders : public QObject
{
    Q_OBJECT
private slots:
    // A left press should record the current index 2, while a right press leaves the index at -1.
    void comboRemembersTheIndexAtTheLeftPress_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("pressIndex");
        QTest::newRow("left press") << int(Qt::LeftButton) << 2;
        QTest::newRow("right press") << int(Qt::RightButton) << -1;
    }

    void comboRemembersTheIndexAtTheLeftPress()
    {
        QFETCH(int, button);
        QFETCH(int, pressIndex);
        CComboBox combo;
        combo.addItems({"camera 1", "camera 2", "camera 3"});
        combo.setCurrentIndex(2);
        // Setting the current index alone records nothing, so the index reads -1 before any press.
        QCOMPARE(combo.getPressIndex(), -1);
        combo.show();
        QTest::mousePress(&combo, Qt::MouseButton(button));
        // Closes any popup the press opened before the recorded index is read.
        combo.hidePopup();
        QCOMPARE(combo.getPressIndex(), pressIndex);
    }

    // at is a pixel offset along the slider's 200-pixel length.
    void groovePressPutsTheHandleUnderThePointer_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("at"); // along the slider
        QTest::newRow("horizontal, near the start") << int(Qt::Horizontal) << 40;
        QTest::newRow("horizontal, near the end") << int(Qt::Horizontal) << 170;
        QTest::newRow("vertical, middle") << int(Qt::Vertical) << 120;
    }

    void groovePressPutsTheHandleUnderThePointer()
    {
        QFETCH(int, orientation);
        QFETCH(int, at);
        ProbeSlider slider;
        slider.setOrientation(Qt::Orientation(orientation));
        slider.setRange(0, 100);
        // The start value puts the handle away from the press point, for example value 100 for a
        // press at x 40 and value 0 for x 170. The check that follows confirms the press misses
        // the handle.
        slider.setValue(orientation == Qt::Horizontal && at < 100 ? 100 : 0);
        const bool horizontal = orientation == Qt::Horizontal;
        slider.resize(horizontal ? QSize(200, 24) : QSize(24, 200));
        slider.show();
        // 12 is the middle of the slider's 24-pixel thickness.
        const QPoint press = horizontal ? QPoint(at, 12) : QPoint(12, at);
        QVERIFY(!slider.handleRect().contains(press));
        QSignalSpy changed(&slider, &QSlider::valueChanged);

        QVERIFY(sendPress(&slider, press, Qt::LeftButton, Qt::LeftButton));
        QCOMPARE(changed.count(), 1);    // one step, no paging
        QVERIFY(!slider.isSliderDown()); // and no drag
        const QPoint centre = slider.handleRect().center();
        // One pixel of slack absorbs rounding between the stepped value and the handle's pixel
        // position.
        QVERIFY2(qAbs((horizontal ? centre.x() : centre.y()) - at) <= 1,
                 qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
    }

    void handlePressStartsADrag()
    {
        ProbeSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(50);
        slider.resize(200, 24);
        slider.show();
        QSignalSpy changed(&slider, &QSlider::valueChanged);
        // A press on the handle should be accepted and start a drag without changing the value,
        // and pressValue should record the value at the press, 50.
        QVERIFY(sendPress(&slider, slider.handleRect().center(), Qt::LeftButton, Qt::LeftButton));
        QVERIFY(slider.isSliderDown());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(slider.pressValue(), 50);
    }

    void refusedPresses_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("held");
        // The rows are a 0..0 range, a left press while the right button is also held, and a
        // right-button press; each must be refused.
        QTest::newRow("empty range") << 0 << int(Qt::LeftButton) << int(Qt::LeftButton);
        QTest::newRow("another button held")
            << 100 << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton);
        QTest::newRow("right button") << 100 << int(Qt::RightButton) << int(Qt::RightButton);
    }

    void refusedPresses()
    {
        QFETCH(int, maximum);
        QFETCH(int, button);
        QFETCH(int, held);
        ProbeSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, maximum);
        slider.resize(200, 24);
        slider.show();
        QSignalSpy changed(&slider, &QSlider::valueChanged);
        QVERIFY(!sendPress(&slider, QPoint(150, 12), Qt::MouseButton(button), Qt::MouseButtons(held)));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!slider.isSliderDown());
        // A refused press leaves pressValue at -1.
        QCOMPARE(slider.pressValue(), -1);
    }

    void releaseReportsOnlyAChange_data()
    {
        QTest::addColumn<bool>("onGroove");
        QTest::addColumn<int>("reported");
        // With the value at 0, a press at x 150 moves the handle and its release reports once,
        // while a press on the handle changes nothing and reports nothing.
        QTest::newRow("press that moved the handle") << true << 1;
        QTest::newRow("press that changed nothing") << false << 0;
    }

    void releaseReportsOnlyAChange()
    {
        QFETCH(bool, onGroove);
        QFETCH(int, reported);
        ProbeSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.resize(200, 24);
        slider.show();
        QSignalSpy released(&slider, &CSlider::SignalValueChangedReleased);
        const QPoint at = onGroove ? QPoint(150, 12) : slider.handleRect().center();
        sendPress(&slider, at, Qt::LeftButton, Qt::LeftButton);
        sendRelease(&slider, at, Qt::LeftButton);
        QCOMPARE(released.count(), reported);
        if (reported) {
            // The release signal carries the value the slider holds afterwards.
            QCOMPARE(released.first().at(0).toInt(), slider.value());
        }
    }

    void valueToolTip_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("underMouse");
        QTest::addColumn<bool>("shown");
        // The tool tip is off by default, as the first check below asserts, and it shows only when
        // it is enabled and the widget counts as under the mouse.
        QTest::newRow("as the forms build it") << false << true << false;
        QTest::newRow("enabled, pointer elsewhere") << true << false << false;
        QTest::newRow("enabled, pointer over it") << true << true << true;
    }

    void valueToolTip()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, underMouse);
        QFETCH(bool, shown);
        QToolTip::hideText();
        // Clears any tool tip left by an earlier row so the visibility check reflects this row
        // only.
        QTRY_VERIFY(!QToolTip::isVisible());
        CSlider slider;
        QVERIFY(!slider.showToolTip());
        slider.setShowToolTip(enabled);
        slider.show();
        // Sets the under-mouse flag directly instead of moving the real pointer.
        slider.setAttribute(Qt::WA_UnderMouse, underMouse);
        if (shown) {
            // In the shown case the slider writes a debug line for value 42, and ignoreMessage
            // expects it and keeps it out of the log.
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^CSlider::OnShowToolTip :  42 point:"));
        }
        slider.setValue(42); // the tool tip follows through a queued call
        // Runs the queued call so the tool tip state can be checked at once.
        QCoreApplication::processEvents();
        QCOMPARE(QToolTip::isVisible(), shown);
        if (shown) {
            QCOMPARE(QToolTip::text(), QStringLiteral("42"));
        }
        QToolTip::hideText();
    }

    void focusOutIsSignalled()
    {
        QWidget page;
        auto* slider = new CSlider(&page);
        auto* other = new QLineEdit(&page);
        page.show();
        // The page must be the active window before keyboard focus can move between its children.
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        slider->setFocusPolicy(Qt::StrongFocus);
        slider->setFocus();
        QTRY_VERIFY(slider->hasFocus());
        QSignalSpy focusOut(slider, &CSlider::SignalFocusOut);
        other->setFocus();
        // The focus change arrives through events, so the count is polled until it reaches one.
        QTRY_COMPARE(focusOut.count(), 1);
    }

    void lineEditFinishesAnEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        // Typed values are clamped to 0..100 and the text is rewritten to match, for example 150
        // becomes 100 and -5 becomes 0.
        QTest::newRow("in range") << "42" << 42 << "42";
        QTest::newRow("above the range") << "150" << 100 << "100";
        QTest::newRow("below the range") << "-5" << 0 << "0";
    }

    void lineEditFinishesAnEdit()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        CSliderLineEdit widget;
        widget.setRange(0, 100);
        widget.setValue(10);
        widget.show();
        QApplication::setActiveWindow(&widget);
        QVERIFY(QTest::qWaitForWindowActive(&widget));
        QLineEdit* edit = widget.lineEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy changed(&widget, &CSliderLineEdit::signalValueChanged);
        QSignalSpy sliderChanged(widget.slider(), &QSlider::valueChanged);
        edit->setText(typed);
        // Emitting editingFinished directly stands in for the user finishing an edit.
        emit edit->editingFinished();
        QCOMPARE(widget.value(), value);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toInt(), value);
        QCOMPARE(sliderChanged.count(), 0); // silenced: a page hears the change once
    }

    // The widget is never shown, so the line edit never holds focus, and its finished edit must
    // leave the value at 10 and emit nothing.
    void lineEditIgnoresAnEditWithoutFocus()
    {
        CSliderLineEdit widget;
        widget.setRange(0, 100);
        widget.setValue(10);
        QSignalSpy changed(&widget, &CSliderLineEdit::signalValueChanged);
        widget.lineEdit()->setText(QStringLiteral("60"));
        emit widget.lineEdit()->editingFinished();
        QCOMPARE(widget.value(), 10);
        QCOMPARE(changed.count(), 0);
    }

    void lineEditFollowsTheSlider_data()
    {
        // Without release mode every value change is reported; with it, only a slider release is.
        QTest::addColumn<bool>("releaseMode");
        QTest::newRow("every move") << false;
        QTest::newRow("release mode") << true;
    }

    void lineEditFollowsTheSlider()
    {
        QFETCH(bool, releaseMode);
        CSliderLineEdit widget;
        widget.setRange(0, 100);
        widget.setEditable(false);
        // setEditable(false) makes the line edit read-only.
        QVERIFY(widget.lineEdit()->isReadOnly());
        if (releaseMode) {
            widget.setReleaseMode();
        }
        widget.resize(256, 24);
        widget.show();
        QSignalSpy changed(&widget, &CSliderLineEdit::signalValueChanged);
        widget.setValue(30);
        QCOMPARE(widget.lineEdit()->text(), QStringLiteral("30"));
        // A programmatic setValue is not reported in release mode.
        QCOMPARE(changed.count(), releaseMode ? 0 : 1);

        // a press on the groove and its release
        CSlider* slider = widget.slider();
        // Ten pixels from the far end, well away from the handle at value 30, so the press lands
        // on the groove.
        const QPoint at(slider->width() - 10, slider->height() / 2);
        sendPress(slider, at, Qt::LeftButton, Qt::LeftButton);
        sendRelease(slider, at, Qt::LeftButton);
        QCOMPARE(widget.lineEdit()->text(), QString::number(widget.value()));
        // release mode: one report, at the release
        QCOMPARE(changed.count(), releaseMode ? 1 : 2);
        QCOMPARE(changed.last().at(0).toInt(), widget.value());
    }
};

VISTRO_TEST_MAIN(TestSliders)
#include "tst_sliders.moc"
