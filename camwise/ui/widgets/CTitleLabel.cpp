/*
 * A QLabel that paints its stored title or its pixmap itself. When horizontally centred, it places
 * the content under the parent's centre instead of its own. If that would cross an edge, it falls
 * back to right or left alignment.
 */
#include "CTitleLabel.h"

#include <QPainter>
#include <QStyle>

namespace camwise {

CTitleLabel::CTitleLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

CTitleLabel::~CTitleLabel() = default;

void CTitleLabel::SetText(const QString& text)
{
    m_strTitle = text;
    setToolTip(text);
    update();
}

void CTitleLabel::paintEvent(QPaintEvent*)
{
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    const bool hasPicture = !picture.isNull();
    int contentWidth = 0;
    if (hasPicture) {
        contentWidth = picture.width();
    } else if (m_strTitle.isEmpty()) {
        // With no pixmap and an empty title nothing is painted, not even the frame.
        return;
    } else {
        contentWidth = fontMetrics().horizontalAdvance(m_strTitle) + 2;
    }

    QPainter painter(this);
    drawFrame(&painter);
    QRect r = contentsRect();
    const int m = margin();
    r.adjust(m, m, -m, -m);

    const Qt::LayoutDirection direction = m_strTitle.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, alignment()));
    flags |= direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;

    QWidget* parent = parentWidget();
    if (parent && (alignment() & Qt::AlignHCenter) && contentWidth < r.width()) {
        // Take an area from 0 to 299 holding 100 px of content. With c at 200, h is 50, both ends
        // fit, and the rect becomes 150 to 250. With c at 280 the content would end at 330, so it
        // aligns right.
        const int c = mapFrom(parent, parent->rect().center()).x();
        const int h = contentWidth / 2;
        if (c > r.right() || c + h > r.right()) {
            flags = (flags & ~Qt::AlignHCenter) | Qt::AlignRight;
        } else if (c - h < r.left()) {
            flags = (flags & ~Qt::AlignHCenter) | Qt::AlignLeft;
        } else {
            r.adjust(c - h, 0, c + h - r.right(), 0);
        }
    }

    QStyle* st = style();
    if (hasPicture) {
        // A set pixmap wins over the title text.
        st->drawItemPixmap(&painter, r, flags, picture);
    } else {
        st->drawItemText(&painter, r, flags, palette(), isEnabled(), m_strTitle, foregroundRole());
    }
}

} // namespace camwise
