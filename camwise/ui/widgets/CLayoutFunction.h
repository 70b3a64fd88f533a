#pragma once
// Layout routines that QLayout lacks: an item's index, taking out a widget's item, emptying.
class QLayout;
class QLayoutItem;
class QWidget;

namespace camwise {

class CLayoutFunction
{
public:
    // The item's position among the layout's items; -1 when absent or the layout is null.
    static int IndexOfItem(QLayout* layout, QLayoutItem* item);
    // Takes out the first item that holds the widget; the caller owns it. Null when there is none.
    static QLayoutItem* TakeWidgetItem(QLayout* layout, QWidget* widget);
    // Takes out and deletes every item (the widgets of widget items stay alive).
    static void ClearLayout(QLayout* layout);
};

} // namespace camwise
