/*
 * Two frameless window bases. ShadowWidget is a translucent window whose contents are inset by
 * kShadowWidth on every side, with the panel painted within that band. FrameLessWidget hands mouse
 * presses and moves to m_drag to move its window, and lets QWidget handle any event m_drag
 * declines.
 */
#include <QMouseEvent>

#include "Panel.h"
#include "gantry/FrameLessWidget.h"
#include "gantry/ShadowWidget.h"
#include "quillet/WindowShadow.h"

namespace gantry {

ShadowWidget::ShadowWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Equal margins keep layout children out of the band that paintEvent hands to
    // PaintShadowedPanel.
    setContentsMargins(kShadowWidth, kShadowWidth, kShadowWidth, kShadowWidth);
    quillet::FitShadowedWindow(this, kShadowWidth, 8);
}

ShadowWidget::~ShadowWidget() = default;

void ShadowWidget::paintEvent(QPaintEvent*)
{
    detail::PaintShadowedPanel(this, contentsRect(), kShadowWidth);
}

FrameLessWidget::FrameLessWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground, true);
}

FrameLessWidget::~FrameLessWidget() = default;

void FrameLessWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_drag.press(window(), event)) {
        QWidget::mousePressEvent(event);
    }
}

void FrameLessWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(window(), event)) {
        QWidget::mouseMoveEvent(event);
    }
}

void FrameLessWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The drag ends on every release, so a later move cannot carry on a finished drag.
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void FrameLessWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass paints no style-sheet background by itself; drawing PE_Widget here
    // lets the skin's rules show.
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

} // namespace gantry
