#pragma once
// Whether a combo box's open list leaves the box readable: it drops below (or above) the box and shares
// at most the box's edge line with it, which is how a list joins its box.
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace test {

// Opens the box's list, notes where both stand and closes it again: empty when the list leaves the
// box readable, else what covers what.
inline QString OpenListCoversBox(QComboBox* box)
{
    box->showPopup();
    QWidget* list = box->view()->window();
    if (!QTest::qWaitFor([list] { return list->isVisible(); })) {
        return QStringLiteral("the list did not open");
    }
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect listArea = list->geometry();
    box->hidePopup();
    if (listArea.intersected(boxArea).height() <= 1) {
        return QString();
    }
    return QStringLiteral("list %1,%2 %3x%4 over box %5,%6 %7x%8")
        .arg(listArea.x())
        .arg(listArea.y())
        .arg(listArea.width())
        .arg(listArea.height())
        .arg(boxArea.x())
        .arg(boxArea.y())
        .arg(boxArea.width())
        .arg(boxArea.height());
}

} // namespace test
