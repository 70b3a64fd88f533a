#include "WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace camwise {

namespace {

bool isKnob(const QObject* o)
{
    return (o->inherits("QAbstractSlider") && !o->inherits("QScrollBar")) ||
           o->inherits("QAbstractSpinBox") || o->inherits("QComboBox");
}

} // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

WheelGuard* WheelGuard::instance()
{
    // Lives as long as the application; one filter serves every guarded control.
    static WheelGuard* guard = new WheelGuard(QCoreApplication::instance());
    return guard;
}

void WheelGuard::guard(QWidget* control)
{
    if (!control) {
        return;
    }
    // A combo box's default focus policy includes the wheel, which would hand it the focus at the
    // first notch of a passing scroll.
    control->setFocusPolicy(Qt::StrongFocus);
    // Installing a filter twice keeps one.
    control->installEventFilter(instance());
}

void WheelGuard::guardChildren(QWidget* page)
{
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (isKnob(w)) {
            guard(w);
        }
    }
}

void WheelGuard::guardPage(QWidget* page)
{
    if (!page) {
        return;
    }
    guardChildren(page);
    page->installEventFilter(instance());
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !isKnob(watched) && watched->isWidgetType()) {
        guardChildren(static_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::Wheel && isKnob(watched) &&
               !static_cast<QWidget*>(watched)->hasFocus()) {
        // The knob lets it pass: its parents get it in turn, as the application hands on an
        // event nobody accepted, until one takes it (the page's scroll area) or the window is reached.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QPointF pos = wheel->position();
        for (QWidget* w = static_cast<QWidget*>(watched); !w->isWindow() && w->parentWidget();
             w = w->parentWidget()) {
            pos += QPointF(w->pos());
            QWheelEvent passed(pos, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source());
            passed.ignore();
            QCoreApplication::sendEvent(w->parentWidget(), &passed);
            if (passed.isAccepted()) {
                break;
            }
        }
        // Handed on here already: the application must not hand it on again.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace camwise
