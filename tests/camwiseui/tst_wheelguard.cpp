// A wheel passing over a page's knobs scrolls the page; a knob turns only once it has the focus.
#include <QTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "CSlider.h"
#include "TestMain.h"
#include "WheelGuard.h"

using namespace camwise;

namespace {

// One notch down over the middle of the widget, as the application delivers it (to the widget,
// then to its parents while nobody accepts it).
void wheelUp(QWidget* target)
{
    const QPoint pos = target->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

int valueOf(QWidget* knob)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(knob)) {
        return slider->value();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(knob)) {
        return spin->value();
    }
    return qobject_cast<QComboBox*>(knob)->currentIndex();
}

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void wheelTurnsOnlyFocusedKnobs_data()
    {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<bool>("focused");
        for (const char* knob : {"slider", "kit slider", "spin box", "combo box"}) {
            QTest::addRow("%s passed over", knob) << knob << false;
            QTest::addRow("%s with the focus", knob) << knob << true;
        }
    }
    void wheelTurnsOnlyFocusedKnobs()
    {
        QFETCH(QString, knob);
        QFETCH(bool, focused);

        // A short scroll area over a tall page, the knob in the middle of it.
        QScrollArea area;
        area.resize(300, 200);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // A field before the knob holds the window's first focus, as a page's fields do.
        layout->addWidget(new QLineEdit);
        layout->addSpacing(300);
        QWidget* control = nullptr;
        if (knob == "slider") {
            auto* s = new QSlider(Qt::Horizontal);
            s->setRange(0, 10);
            s->setValue(6);
            control = s;
        } else if (knob == "kit slider") {
            auto* s = new CSlider(Qt::Horizontal);
            s->setRange(0, 10);
            s->setValue(6);
            control = s;
        } else if (knob == "spin box") {
            auto* s = new QSpinBox;
            s->setRange(0, 10);
            s->setValue(6);
            control = s;
        } else {
            auto* c = new QComboBox;
            c->addItems({"a", "b", "c"});
            c->setCurrentIndex(1);
            control = c;
        }
        layout->addWidget(control);
        layout->addSpacing(300);
        area.setWidget(page);
        WheelGuard::guardPage(page);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
        QVERIFY(area.verticalScrollBar()->value() > 0);

        // The wheel alone never hands the focus over.
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
        if (focused) {
            area.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&area));
            control->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(control->hasFocus());
        }
        QCOMPARE(control->hasFocus(), focused);
        const int value = valueOf(control);
        const int scrolled = area.verticalScrollBar()->value();
        wheelUp(control);
        if (focused) {
            QVERIFY(valueOf(control) != value);
            QCOMPARE(area.verticalScrollBar()->value(), scrolled);
        } else {
            QCOMPARE(valueOf(control), value);
            QVERIFY(!control->hasFocus());
            QVERIFY(area.verticalScrollBar()->value() != scrolled);
        }
    }

    // Knobs a page adds after it was guarded are guarded once the page is shown.
    void laterKnobsGuardedOnShow()
    {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(new QLineEdit);
        WheelGuard::guardPage(&page);
        auto* slider = new QSlider;
        layout->addWidget(slider);
        slider->setRange(0, 10);
        slider->setValue(5);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!slider->hasFocus());
        wheelUp(slider);
        QCOMPARE(slider->value(), 5);
    }
};

VISTRO_TEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
