/*
 * Passes viewport mouse and hover events to the attached delegate, if it is a StyledDelegate,
 * after the base view has handled them. A left-button release emits signalClicked with the code
 * the delegate returned for that release, or -1 without such a delegate. Each hover event emits
 * signalHover with its point. The fallback delegate and model are members, so the destructor
 * detaches them.
 */
#include "CustomTreeView.h"

#include <QHoverEvent>
#include <QMouseEvent>

namespace commontoolsfw {

CustomTreeView::CustomTreeView(QWidget* parent)
    : quillet::CTreeView(parent), m_delegate(nullptr), m_model(nullptr)
{
    // Without WA_Hover on the viewport, no hover events arrive for the delegate or signalHover.
    viewport()->setAttribute(Qt::WA_Hover, true);
    setModel(&m_model);
    setItemDelegate(&m_delegate);
}

CustomTreeView::~CustomTreeView()
{
    // The members go before the base class; detach them first.
    if (itemDelegate() == &m_delegate) {
        setItemDelegate(nullptr);
    }
    if (model() == &m_model) {
        setModel(nullptr);
    }
}

QStyleOptionViewItem CustomTreeView::optionFor(const QModelIndex& index) const
{
    QStyleOptionViewItem option = viewOptions();
    // The delegate hit-tests against this rect; an invalid index gives an empty rect.
    option.rect = visualRect(index);
    return option;
}

bool CustomTreeView::viewportEvent(QEvent* event)
{
    const bool result = quillet::CTreeView::viewportEvent(event);
    auto* delegate = qobject_cast<StyledDelegate*>(itemDelegate());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = indexAt(mouse->pos());
        int role = -1;
        if (delegate) {
            role = delegate->mouseEvent(mouse, this, optionFor(index), index);
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            emit signalClicked(index, role);
        } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            emit signalDoubleClicked(index);
        }
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        auto* hover = static_cast<QHoverEvent*>(event);
        const QModelIndex index = indexAt(hover->pos());
        if (delegate) {
            delegate->hoverEvent(hover, this, optionFor(index), index);
        }
        emit signalHover(index, hover->pos());
        break;
    }
    default:
        break;
    }
    return result;
}

} // namespace commontoolsfw
