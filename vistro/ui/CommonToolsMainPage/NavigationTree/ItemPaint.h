#pragma once
// Painting helpers of the navigation tree's delegate.
#include <QColor>
#include <QModelIndex>
#include <QRect>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace commontoolsfw {

// Draws text (or, when empty, the index's data under role) elided to the rectangle's width, in
// "Microsoft YaHei" of the pixel size, vertically centred.
void drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, int role,
                  Qt::Alignment alignment, const QColor& color, const QRect& rect, int pixelSize, bool bold,
                  const QString& text = QString());
// A text as wide as the width or wider is elided on the right so that it ends inside the width; a
// narrower one comes back unchanged.
QString elidedText(const QString& text, const QString& family, int pixelSize, int weight, int width);
// Draws the image file scaled into the rectangle; nothing for a file that cannot be read.
void drawImageFile(QPainter* painter, const QString& path, const QRect& rect);

} // namespace commontoolsfw
