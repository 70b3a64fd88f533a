/*
 * Packs a dragged tab's text, data, index and tips into dynamic properties of a QMimeData, and its
 * icon into the image data, then reads them back. Every reader first checks IsTabDrag, so a drag
 * that did not come from a tab gives false or -1.
 */
#include "TabDragRecord.h"

#include <QMimeData>

namespace commontoolsfw {

namespace {
const char* const kText = "TabItemText";
const char* const kData = "TabItemData";
const char* const kIndex = "TabItemIndex";
const char* const kTips = "TabItemTips";
} // namespace

void WriteTabDragRecord(QMimeData* mime, const TabDragRecord& record)
{
    if (!mime) {
        return;
    }
    // Property names that the class does not declare become dynamic properties of the mime object.
    mime->setProperty(kText, record.text);
    mime->setProperty(kData, record.data);
    mime->setProperty(kIndex, record.index);
    mime->setProperty(kTips, record.tips);
    mime->setImageData(QVariant::fromValue(record.icon));
}

bool IsTabDrag(const QMimeData* mime)
{
    return mime && mime->property(kData).isValid();
}

int TabDragIndex(const QMimeData* mime)
{
    if (!IsTabDrag(mime)) {
        return -1;
    }
    bool ok = false;
    const int index = mime->property(kIndex).toInt(&ok);
    // An index that is missing or does not convert to int gives -1.
    return ok ? index : -1;
}

bool ReadTabDragRecord(const QMimeData* mime, TabDragRecord* record)
{
    if (!IsTabDrag(mime) || !record) {
        return false;
    }
    record->text = mime->property(kText).toString();
    record->data = mime->property(kData);
    record->index = TabDragIndex(mime);
    record->tips = mime->property(kTips).toString();
    // When no icon was stored, the conversion yields a null QIcon.
    record->icon = mime->imageData().value<QIcon>();
    return true;
}

} // namespace commontoolsfw
