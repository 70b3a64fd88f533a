#include "quillet/CFancyTitle.h"

#include <QMouseEvent>

#include "quillet/QuilletUtil.h"

namespace quillet {

CFancyTitle::CFancyTitle(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
}

CFancyTitle::~CFancyTitle() = default;

void CFancyTitle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    QWidget* window = GetIndependentWindow(this);
    m_ptPressOffset = event->globalPos() - window->pos();
    m_bPressed = true;
    event->accept();
}

void CFancyTitle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPressed && (event->buttons() & Qt::LeftButton)) {
        QWidget* window = GetIndependentWindow(this);
        if (IsMaximized(window)) {
            // dragging a maximised window first restores it under the pointer
            ShowNormal(window);
            m_ptPressOffset = QPoint(window->width() / 2, m_ptPressOffset.y());
        }
        window->move(event->globalPos() - m_ptPressOffset);
        event->accept();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void CFancyTitle::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    QFrame::mouseReleaseEvent(event);
}

void CFancyTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget* window = GetIndependentWindow(this);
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
