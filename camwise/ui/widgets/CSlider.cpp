/*
 * A QSlider that defaults to vertical, jumps to the pressed spot on the groove and can show its
 * value as a tool tip. It also reports changes made by one press-and-release. The press records
 * the value and the release compares against it.
 */
#include "CSlider.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "SliderPress.h"

namespace camwise {

CSlider::CSlider(QWidget* parent) : QSlider(parent)
{
    setOrientation(Qt::Vertical);
    init();
}

CSlider::CSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    init();
}

CSlider::~CSlider() = default;

void CSlider::init()
{
    // queued: the tool tip follows once the value has settled
    connect(this, &QSlider::valueChanged, this, &CSlider::OnShowToolTip, Qt::QueuedConnection);
}

void CSlider::setShowToolTip(bool show)
{
    m_bShowToolTip = show;
}

void CSlider::OnShowToolTip(int iValue)
{
    if (!m_bShowToolTip || !underMouse()) {
        return;
    }
    const QPoint cursor = QCursor::pos();
    qDebug() << "CSlider::OnShowToolTip : " << iValue << "point:" << cursor;
    QToolTip::showText(cursor, QString::number(iValue), this);
}

void CSlider::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // A refused press is ignored, so Qt passes it on to the parent widget, and the recorded press
    // value stays as it was.
    if (refuseSliderPress(this, option, event)) {
        event->ignore();
        return;
    }
    m_iPressValue = value();
    const QStyle::SubControl hit =
        style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->pos(), this);
    if (hit == QStyle::SC_SliderGroove) {
        setSliderPosition(sliderValueUnderPress(this, option, event));
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}

void CSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base release runs first so that value() is final. Pressing at 40 and releasing at 55
    // emits 55, while dragging back to 40 emits nothing.
    QSlider::mouseReleaseEvent(event);
    if (value() != m_iPressValue) {
        emit SignalValueChangedReleased(value());
    }
}

void CSlider::focusOutEvent(QFocusEvent* event)
{
    emit SignalFocusOut();
    QWidget::focusOutEvent(event);
}

void CSlider::enterEvent(QEvent* event)
{
    // OnShowToolTip still applies its own checks, so nothing shows while tool tips are off.
    OnShowToolTip(value());
    QWidget::enterEvent(event);
}

} // namespace camwise
