#pragma once
// Moves a frameless window with the mouse: a left press starts the drag, moves keep the pointer
// at the same place on the window, a release ends it. Widgets call it from their mouse handlers.
#include "quillet/QuilletExport.h"
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace quillet {

class QUILLET_API CWindowDrag
{
public:
    // A left press starts a drag of the window (the event is accepted); other buttons do nothing.
    [[nodiscard]] bool press(QWidget* window, QMouseEvent* event);
    // While dragging with the left button held, moves the window and accepts the event.
    [[nodiscard]] bool move(QWidget* window, QMouseEvent* event);
    void release() { m_bPressed = false; }

    [[nodiscard]] bool isPressed() const { return m_bPressed; }
    // Where the pointer holds the window, relative to the window's top-left corner.
    QPoint offset() const { return m_ptPressOffset; }
    void setOffset(const QPoint& offset) { m_ptPressOffset = offset; }

private:
    QPoint m_ptPressOffset;
    bool m_bPressed = false;
};

} // namespace quillet
