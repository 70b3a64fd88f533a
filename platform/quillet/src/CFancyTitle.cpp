/*
 * A title-bar frame that moves and maximises the top-level window it sits in. Presses, moves and
 * releases feed a CWindowDrag on that window, and a left double-click switches between maximised
 * and normal. Events the drag does not take go on to QFrame.
 */
#include "quillet/CFancyTitle.h"

#include <QMouseEvent>

#include "quillet/QuilletUtil.h"

namespace quillet {

CFancyTitle::CFancyTitle(QWidget* parent) : QFrame(parent)
{
    // Lets the skin's style sheet paint the background of this subclass.
    setAttribute(Qt::WA_StyledBackground, true);
}

CFancyTitle::~CFancyTitle() = default;

void CFancyTitle::mousePressEvent(QMouseEvent* event)
{
    if (!m_drag.press(GetIndependentWindow(this), event)) {
        QFrame::mousePressEvent(event);
    }
}

void CFancyTitle::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* window = GetIndependentWindow(this);
    if (m_drag.isPressed() && (event->buttons() & Qt::LeftButton) && IsMaximized(window)) {
        // dragging a maximised window first restores it under the pointer
        ShowNormal(window);
        // The restored window is narrower, so the pointer is put at its horizontal middle while
        // its height on the bar stays; e.g. a restored width of 800 gives an offset x of 400.
        m_drag.setOffset(QPoint(window->width() / 2, m_drag.offset().y()));
    }
    if (!m_drag.move(window, event)) {
        QFrame::mouseMoveEvent(event);
    }
}

void CFancyTitle::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QFrame::mouseReleaseEvent(event);
}

void CFancyTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget* window = GetIndependentWindow(this);
    // A fixed-size window, whose minimum equals its maximum, is never toggled, and the event goes
    // on to QFrame.
    if (event->button() == Qt::LeftButton && window->minimumSize() != window->maximumSize()) {
        if (IsMaximized(window)) {
            ShowNormal(window);
        } else {
            ShowMaximized(window);
        }
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void CFancyTitle::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
}

} // namespace quillet
