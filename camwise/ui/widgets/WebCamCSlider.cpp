/*
 * Draws the slider's groove and handle through the style, then paints a 14-pixel circle over the
 * handle: grey when disabled, accent-filled when hovered, and white otherwise. A press that
 * refuseSliderPress turns down is ignored. Any other press emits SignalPressed, records the value,
 * moves the handle to the pointer and lets QSlider drag. On release, SignalValueChangedReleased is
 * emitted only if the value differs from the one at the press, followed by SignalReleased. The
 * tool tip is placed from m_handleRect, which only paintEvent updates.
 */
#include "WebCamCSlider.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "SliderPress.h"

namespace camwise {

WebCamCSlider::WebCamCSlider(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    // Only this constructor, which makes a vertical slider, sets the 22-pixel minimum size.
    setMinimumWidth(22);
    setMinimumHeight(22);
}

WebCamCSlider::WebCamCSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

WebCamCSlider::~WebCamCSlider() = default;

void WebCamCSlider::setShowToolTip(int show)
{
    m_bShowToolTip = show != 0;
}

bool WebCamCSlider::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_bHovered = true;
        break;
    case QEvent::HoverLeave:
        m_bHovered = false;
        break;
    default:
        break;
    }
    // Hover state is recorded first, and the event still goes through QSlider's own handling.
    return QSlider::event(e);
}

void WebCamCSlider::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    if (refuseSliderPress(this, option, event)) {
        // An ignored press travels on to the parent widget; no signal is emitted and m_iPressValue
        // keeps its old value.
        event->ignore();
        return;
    }
    emit SignalPressed();
    // The value is taken before the jump. With a value of 10 and a press that lands on 40, a
    // release without dragging still emits, because 40 differs from 10.
    m_iPressValue = value();
    setSliderPosition(sliderValueUnderPress(this, option, event));
    // the handle is under the pointer now, so QSlider starts a drag from here
    QSlider::mousePressEvent(event);
}

void WebCamCSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first so that value() is final before it is compared with the press
    // value.
    QSlider::mouseReleaseEvent(event);
    if (value() != m_iPressValue) {
        emit SignalValueChangedReleased(value());
    }
    emit SignalReleased();
}

void WebCamCSlider::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
}

void WebCamCSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only the groove and handle are drawn, with no tick marks.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        option.activeSubControls = QStyle::SC_SliderHandle;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    m_handleRect = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    const QPoint centre = m_handleRect.center();
    const bool horizontal = orientation() == Qt::Horizontal;
    // The circle is 14 by 14, offset 7 along the groove and 6 across it. A horizontal centre at
    // (50,10) gives x from 43 to 56 and y from 4 to 17.
    const QRect circle = horizontal ? QRect(centre.x() - 7, centre.y() - 6, 14, 14)
                                    : QRect(centre.x() - 6, centre.y() - 7, 14, 14);
    if (!isEnabled()) {
        painter.setPen(QPen(QColor(154, 154, 154), 2));
        painter.setBrush(QColor(180, 180, 180));
        painter.drawEllipse(circle);
    } else if (m_bHovered) {
        const QColor accent(88, 100, 255);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(accent);
        if (horizontal) {
            painter.drawEllipse(circle);
        }
        // While hovered, each repaint shows the tip again at the current value.
        OnShowToolTip(value());
    } else {
        painter.setPen(QPen(QColor(153, 153, 146), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
    }
}

void WebCamCSlider::OnShowToolTip(int iValue)
{
    if (!m_bShowToolTip) {
        return;
    }
    qDebug() << "WebCamCSlider::OnShowToolTip : " << iValue << "point:" << m_handleRect;
    // The point is the handle's centre x, 4 pixels below its top, mapped to screen coordinates as
    // QToolTip::showText requires.
    const QPoint at = mapToGlobal(QPoint(m_handleRect.center().x(), m_handleRect.top() + 4));
    QToolTip::showText(at, QString::number(iValue));
}

} // namespace camwise
