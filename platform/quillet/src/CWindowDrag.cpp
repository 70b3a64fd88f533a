/*
 * Moves a window by mouse drag. press records the cursor's offset from the window's top-left
 * corner, and move keeps that offset while the left button is held. Each returns true when it
 * accepted the event.
 */
#include "quillet/CWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace quillet {

bool CWindowDrag::press(QWidget* window, QMouseEvent* event)
{
    if (!window || event->button() != Qt::LeftButton) {
        return false;
    }
    m_ptPressOffset = event->globalPos() - window->pos();
    m_bPressed = true;
    event->accept();
    return true;
}

bool CWindowDrag::move(QWidget* window, QMouseEvent* event)
{
    if (!window || !m_bPressed || !(event->buttons() & Qt::LeftButton)) {
        return false;
    }
    window->move(event->globalPos() - m_ptPressOffset);
    event->accept();
    return true;
}

} // namespace quillet
