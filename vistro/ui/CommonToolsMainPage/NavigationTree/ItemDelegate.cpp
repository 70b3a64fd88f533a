/*
 * Paints each navigation row from the roles the tree sets. Popup rows (MenuRowRole) go to
 * paintMenuItem. Other rows get a background, a red rounded highlight when hovered or current, the
 * name, an arrow for nodes with children, and an icon for top-level nodes. hitTest returns
 * ArrowHit for a point in the arrow square of a node with children and -1 otherwise.
 */
#include "ItemDelegate.h"

#include <QPainter>

#include "ItemPaint.h"
#include "TreeRoles.h"

namespace commontoolsfw {

namespace {
const char* const kArrowFolder = ":/images/images/Navigation/";
}

ItemDelegate::ItemDelegate(QObject* parent) : StyledDelegate(parent) {}

ItemDelegate::~ItemDelegate() = default;

QString ItemDelegate::nodeIconPath(const QString& path, bool hot)
{
    QString file = path;
    // replace works on the copy; for example, "a_**.svg" becomes "a_sli.svg" when hot, and a path
    // without "**" is returned unchanged.
    return file.replace(QStringLiteral("**"), hot ? QStringLiteral("sli") : QStringLiteral("nor"),
                        Qt::CaseSensitive);
}

QRect ItemDelegate::arrowRect(const QRect& row)
{
    // For a row at (0, 48), this gives QRect(160, 60, 24, 24).
    return QRect(row.left() + 160, row.top() + 12, 24, 24);
}

int ItemDelegate::hitTest(const QPoint& point, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    if (!index.data(HasChildrenRole).toBool()) {
        return -1;
    }
    // Edges included, the right and bottom ones too.
    return QRectF(arrowRect(option.rect)).contains(point) ? ArrowHit : -1;
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    if (index.data(MenuRowRole).toBool()) {
        paintMenuItem(painter, option, index);
        return;
    }
    const ItemState state = itemState(option, index);
    const QRect row = option.rect;
    // The highlight is inset 6px on each side: for a 216-wide row at x 0, it spans x 6 through
    // 209.
    const QRect rounded(row.left() + 6, row.top(), row.width() - 12, row.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    QColor nameColor;
    if (state.hover) {
        painter->setBrush(m_colorHighlight);
        painter->drawRoundedRect(rounded, 2, 2);
        nameColor = m_colorNameHighlight;
    } else {
        painter->setBrush(m_colorBackground);
        painter->drawRect(row);
        nameColor = m_colorName;
    }
    // The current row's highlight is drawn over whatever the hover branch drew, and it adds a 3px
    // marker at x 0 of the viewport.
    const bool current = index.data(CurrentRole).toBool();
    if (current) {
        painter->setBrush(m_colorHighlight);
        painter->drawRoundedRect(rounded, 2, 2);
        painter->setBrush(m_colorCurrentMark);
        painter->drawRect(QRect(0, row.top(), 3, row.height()));
        nameColor = m_colorNameHighlight;
    }
    drawItemText(painter, option, index, NameRole, Qt::AlignLeft, nameColor,
                 QRect(row.left() + 68, row.top() + 15, 156, 18), 14, state.hover || current);
    if (index.data(HasChildrenRole).toBool()) {
        const QString arrow = index.data(ExpandedRole).toBool() ? QStringLiteral("common_angle_up_sm.svg")
                                                                : QStringLiteral("common_angle_down_sm.svg");
        drawImageFile(painter, QString::fromLatin1(kArrowFolder) + arrow, arrowRect(row));
    }
    // The icon is painted last, over the background and after the arrow.
    paintIcon(painter, option, index);
    painter->restore();
}

void ItemDelegate::paintIcon(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Child rows carry no icon.
    if (index.data(LevelRole).toBool()) {
        return;
    }
    const ItemState state = itemState(option, index);
    const bool hot = state.hover || index.data(CurrentRole).toBool();
    const QRect row = option.rect;
    drawImageFile(painter, nodeIconPath(index.data(IconRole).toString(), hot),
                  QRect(row.left() + 10, row.top() + 10, 28, 28));
}

void ItemDelegate::paintMenuItem(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const ItemState state = itemState(option, index);
    const QRect row = option.rect;
    // In a popup, the row with LevelRole false is the node header. Its separator sits at fixed
    // viewport y 35, the last pixel line of the first 36px row.
    const bool node = !index.data(LevelRole).toBool();
    QColor textColor = m_colorMenuText;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_colorMenuBackground);
    painter->drawRect(row);
    if (node) {
        painter->drawRect(row);
        textColor = m_colorMenuNodeText;
        if (index.data(HasChildrenRole).toBool()) {
            painter->setBrush(m_colorMenuSeparator);
            painter->drawRect(QRect(7, 35, 186, 1));
        }
    } else if (state.hover || state.selected) {
        painter->setBrush(m_colorMenuHover);
        painter->drawRect(QRect(row.left() + 6, row.top(), row.width() - 12, row.height()));
    }
    drawItemText(painter, option, index, NameRole, Qt::AlignLeft, textColor,
                 QRect(row.left() + 12, row.top() + 9, 186, 18), 13, node || state.selected);
    painter->restore();
}

} // namespace commontoolsfw
