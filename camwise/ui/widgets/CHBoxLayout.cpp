/*
 * Wraps QBoxLayout in a fixed left-to-right direction. It adds capitalised entry points, null
 * guards, and insertion before a widget already in the layout. Insertion by reference turns the
 * widget into an index with indexOf. Item insertion then finds the item's new index with
 * IndexOfItem so that its stretch can be set.
 */
#include "CHBoxLayout.h"

namespace camwise {

CHBoxLayout::CHBoxLayout(QWidget* parent) : QBoxLayout(QBoxLayout::LeftToRight, parent) {}

CHBoxLayout::~CHBoxLayout() = default;

void CHBoxLayout::AddWidget(QWidget* widget)
{
    addWidget(widget, 0, Qt::Alignment());
}

void CHBoxLayout::InsertWidget(int index, QWidget* widget, int stretch, Qt::Alignment alignment)
{
    if (widget) {
        insertWidget(index, widget, stretch, alignment);
    }
}

void CHBoxLayout::InsertWidget(QWidget* before, QWidget* widget, int stretch, Qt::Alignment alignment)
{
    if (before && widget) {
        // indexOf gives -1 for a widget not in the layout, and a negative index makes insertWidget
        // append at the end.
        insertWidget(indexOf(before), widget, stretch, alignment);
    }
}

void CHBoxLayout::AddItem(QLayoutItem* item, int stretch)
{
    addItem(item);
    // addItem takes no stretch, so the item is looked up again to set it at the index where it
    // landed.
    setStretch(IndexOfItem(this, item), stretch);
}

void CHBoxLayout::InsertItem(QWidget* before, QLayoutItem* item, int stretch)
{
    if (!before) {
        return;
    }
    // A reference that is not in the layout gives -1, which appends the item, and the following
    // lookup still finds it at the end.
    insertItem(indexOf(before), item);
    setStretch(IndexOfItem(this, item), stretch);
}

void CHBoxLayout::InsertSpacerItem(QWidget* before, QSpacerItem* spacer)
{
    if (before) {
        insertSpacerItem(indexOf(before), spacer);
    }
}

void CHBoxLayout::AddLayout(QLayout* layout)
{
    addLayout(layout, 0);
}

void CHBoxLayout::SetContentsMargins(int left, int top, int right, int bottom)
{
    setContentsMargins(left, top, right, bottom);
}

void CHBoxLayout::SetSpacing(int spacing)
{
    setSpacing(spacing);
}

void CHBoxLayout::InsertItem(int index, QLayoutItem* item)
{
    insertItem(index, item);
}

} // namespace camwise
