/*
 * Base behaviour shared by the navigation delegates. itemState takes hover and selection from the
 * style option's flags. hoverEvent and mouseEvent repaint the item the event concerns. A press
 * inside the item's rectangle is passed to the virtual hitTest, which returns -1 here so that
 * subclasses can return their own codes.
 */
#include "StyledDelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace commontoolsfw {

StyledDelegate::StyledDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

StyledDelegate::~StyledDelegate() = default;

// The index is ignored; the state comes only from the option's state flags.
ItemState StyledDelegate::itemState(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    ItemState state;
    state.hover = option.state.testFlag(QStyle::State_MouseOver);
    state.selected = option.state.testFlag(QStyle::State_Selected);
    return state;
}

int StyledDelegate::hitTest(const QPoint&, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return -1;
}

void StyledDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

void StyledDelegate::hoverEvent(QHoverEvent* event, QAbstractItemView* view, QStyleOptionViewItem,
                                QModelIndex modelIndex)
{
    if (event && view && modelIndex.isValid() && view->model()) {
        view->update(modelIndex);
    }
}

int StyledDelegate::mouseEvent(QMouseEvent* event, QAbstractItemView* view, QStyleOptionViewItem option,
                               QModelIndex modelIndex)
{
    if (!event || !view || !modelIndex.isValid() || !view->model()) {
        return -1;
    }
    // The item is repainted before the position check, so a press outside its rectangle still
    // refreshes it.
    view->update(modelIndex);
    if (!QRectF(option.rect).contains(event->pos())) {
        return -1;
    }
    return hitTest(event->pos(), option, modelIndex);
}

} // namespace commontoolsfw
