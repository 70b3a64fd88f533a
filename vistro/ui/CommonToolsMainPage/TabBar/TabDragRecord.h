#pragma once
// The record a dragged tab carries: four dynamic properties on its QMimeData plus the icon as image
// data. A drag is a tab drag exactly when "TabItemData" holds a valid QVariant.
#include <QIcon>
#include <QString>
#include <QVariant>

class QMimeData;

namespace commontoolsfw {

struct TabDragRecord
{
    QString text;
    QVariant data;
    int index = -1;
    QString tips;
    QIcon icon;
};

// Fills mime (owned by the caller) with the record.
void WriteTabDragRecord(QMimeData* mime, const TabDragRecord& record);
// The record of a tab drag; false (record untouched) for any other drag or a null mime.
bool ReadTabDragRecord(const QMimeData* mime, TabDragRecord* record);
bool IsTabDrag(const QMimeData* mime);
// "TabItemIndex" of a tab drag, -1 when missing.
int TabDragIndex(const QMimeData* mime);

} // namespace commontoolsfw
