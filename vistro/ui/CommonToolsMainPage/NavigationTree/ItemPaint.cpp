/*
 * Text and image painting helpers for the navigation tree's delegate. drawItemText uses the given
 * text, or the index's data under role when that text is empty, and shortens it with elidedText.
 * It then sets the same family, size and weight on the painter and draws the text vertically
 * centred. drawImageFile loads the image file on every call and stretches it to fill the
 * rectangle.
 */
#include "ItemPaint.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace commontoolsfw {

namespace {
const char* const kFamily = "Microsoft YaHei";
}

QString elidedText(const QString& text, const QString& family, int pixelSize, int weight, int width)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    const QFontMetrics metrics(font);
    // The comparison is strict. A text measuring exactly the width, for example 100 pixels in a
    // 100-pixel rectangle, goes on to be elided against 99.
    if (metrics.horizontalAdvance(text) < width) {
        return text;
    }
    // Qt keeps a text that exactly fills the width; a full-width name is elided all the same.
    return metrics.elidedText(text, Qt::ElideRight, width - 1);
}

void drawItemText(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index, int role,
                  Qt::Alignment alignment, const QColor& color, const QRect& rect, int pixelSize, bool bold,
                  const QString& text)
{
    const QString source = text.isEmpty() ? index.data(role).toString() : text;
    // The text is measured with the same family, pixel size and weight that are set on the painter
    // below, so the elided string fits what is actually drawn.
    const QString shown = elidedText(source, QString::fromLatin1(kFamily), pixelSize,
                                     bold ? QFont::Bold : QFont::Normal, rect.width());
    QFont font = painter->font();
    font.setFamily(QString::fromLatin1(kFamily));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, int(alignment | Qt::AlignVCenter), shown);
}

void drawImageFile(QPainter* painter, const QString& path, const QRect& rect)
{
    if (path.isEmpty()) {
        return;
    }
    // The file is read from disk on each paint call. An empty path returns before any load is
    // tried.
    const QImage image(path);
    if (image.isNull()) {
        return;
    }
    painter->save();
    painter->drawImage(rect, image);
    painter->restore();
}

} // namespace commontoolsfw
