/*
 * Static helpers over any QLayout. They find an item's index by a linear scan, remove the item
 * that holds a given widget, and empty a layout. Each returns early on a null layout.
 */
#include "CLayoutFunction.h"

#include <QLayout>

namespace camwise {

int CLayoutFunction::IndexOfItem(QLayout* layout, QLayoutItem* item)
{
    if (!layout) {
        return -1;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i) == item) {
            return i;
        }
    }
    return -1;
}

QLayoutItem* CLayoutFunction::TakeWidgetItem(QLayout* layout, QWidget* widget)
{
    // a null widget would match the first spacer
    if (!layout || !widget) {
        return nullptr;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item && item->widget() == widget) {
            return layout->takeAt(i);
        }
    }
    return nullptr;
}

void CLayoutFunction::ClearLayout(QLayout* layout)
{
    if (!layout) {
        return;
    }
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
}

} // namespace camwise
