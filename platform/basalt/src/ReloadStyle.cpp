/*
 * Re-polishes a widget with its own style, then schedules a repaint; a null widget is ignored.
 */
#include "basalt/ReloadStyle.h"

#include <QStyle>
#include <QWidget>

namespace basalt {

void reloadStyle(QWidget* widget)
{
    if (!widget) {
        return;
    }
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

} // namespace basalt
