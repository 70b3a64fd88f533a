/*
 * One tab of the tab scene. Its size and drawing depend on the owning CTabScene's orientation and
 * font, and on whether the tab has an icon and text. The scene copies in the pixmaps, text colour
 * and direction before each layout. A press either requests a close or selects the tab, while
 * hover tracks the close rectangle and shows the tips. Tab drags move an insertion indicator to
 * one edge, and a drop reports the dragged index together with that side. paint recomputes
 * m_rectClose every time, so press and hover tests use the last painted geometry.
 */
#include "TabItem.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include "TabDragRecord.h"
#include "TabScene.h"
#include "quillet/QuilletUtil.h"

namespace commontoolsfw {

namespace {

// Fixed sizes. A vertical tab is 45 wide and 64 tall with an icon, or 40 tall without one. A
// horizontal tab is 51 tall and 72 or 40 wide, plus its text.
const qreal kVerticalWidth = 45;
const qreal kVerticalHeightIcon = 64;
const qreal kVerticalHeightPlain = 40;
const qreal kHorizontalHeight = 51;
const qreal kHorizontalWidthIcon = 72;
const qreal kHorizontalWidthPlain = 40;
const qreal kCloseSize = 12;

// Bold 16-pixel font used to draw the horizontal tab text and to size its underline.
QFont paintingFont()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}

// Fills with no outline. A pixmap brush tiles from the painter's origin instead of scaling.
void fillWith(QPainter* painter, const QBrush& brush, const QRectF& rect)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRect(rect);
}

} // namespace

CTabItem::CTabItem(const QIcon& icon, const QString& text, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_strText(text), m_icon(icon)
{
    setAcceptDrops(true);
    setAcceptHoverEvents(true);
}

CTabItem::~CTabItem() = default;

int CTabItem::orientation() const
{
    const auto* tabScene = qobject_cast<const CTabScene*>(scene());
    return tabScene ? tabScene->m_iOrientation : 0;
}

void CTabItem::SetSelected(bool selected)
{
    if (m_bSelected == selected) {
        return;
    }
    m_bSelected = selected;
    update();
}

void CTabItem::SetDragOver(bool on)
{
    m_bDragOver = on;
    // Resets the side to false when left-to-right and true when right-to-left. dragMoveEvent
    // updates it afterwards.
    m_bPutFront = !isLeftToRight();
    update();
}

void CTabItem::SetClosable(bool closable)
{
    m_bClosable = closable;
}

bool CTabItem::IsInCloseRect(const QPointF& scenePos) const
{
    // m_rectClose is in item coordinates, so it is mapped into the scene before the test.
    return mapRectToScene(m_rectClose).contains(scenePos);
}

QRectF CTabItem::boundingRect() const
{
    const auto* tabScene = qobject_cast<const CTabScene*>(scene());
    if (!tabScene) {
        // Outside a CTabScene the tab has an empty box, so it is neither painted nor hit.
        return QRectF();
    }
    if (tabScene->m_iOrientation == 1) {
        return QRectF(0, 0, kVerticalWidth, m_icon.isNull() ? kVerticalHeightPlain : kVerticalHeightIcon);
    }
    qreal width = m_icon.isNull() ? kHorizontalWidthPlain : kHorizontalWidthIcon;
    if (!m_strText.isEmpty()) {
        // The text width uses the scene's font, plus 10. For example, an icon tab whose text
        // measures 50 is 72 + 50 + 10 = 132 wide.
        width += QFontMetrics(tabScene->font()).horizontalAdvance(m_strText) + 10;
    }
    return QRectF(0, 0, width, kHorizontalHeight);
}

void CTabItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF bounds = boundingRect();
    // The close rectangle is 12 square, starts 17 in from the right edge and sits 2 down; for a
    // 132-wide tab it begins at x 115. paintHorizontal moves it to the left edge when the
    // direction is right-to-left.
    m_rectClose = QRectF(bounds.width() - 17, 2, kCloseSize, kCloseSize);
    const QPixmap& background = m_bSelected ? m_pmSel : m_pmUnSel;
    painter->save();
    if (orientation() == 1) {
        paintVertical(painter, bounds, background);
    } else {
        paintHorizontal(painter, bounds, background);
    }
    painter->restore();
}

void CTabItem::paintVertical(QPainter* painter, const QRectF& bounds, const QPixmap& background)
{
    // Neither text nor tab line in this orientation.
    if (!background.isNull()) {
        fillWith(painter,
                 background.scaled(bounds.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                 bounds);
    }
    if (!m_icon.isNull()) {
        painter->setBrush(Qt::NoBrush);
        painter->drawPixmap(QPointF(10, 20), m_icon.pixmap(24, 24, QIcon::Normal, QIcon::Off));
    }
    if (m_bDragOver) {
        // The 3-thick indicator straddles the top edge when it is in front, and the bottom edge
        // otherwise.
        const qreal y = m_bPutFront ? -1.5 : bounds.height() - 1.5;
        fillWith(painter, QColor(0, 0, 255), QRectF(2, y, bounds.width(), 3));
    }
    paintCloseMarks(painter);
}

void CTabItem::paintHorizontal(QPainter* painter, const QRectF& bounds, const QPixmap& background)
{
    if (!background.isNull()) {
        // The background runs from x 3 to one unit past the right edge.
        fillWith(painter, background, bounds.adjusted(3, 0, 1, 0));
    }
    const QFont font = paintingFont();
    if (isLeftToRight()) {
        qreal textX = 18;
        if (!m_icon.isNull()) {
            painter->drawPixmap(QPointF(18, 2), m_icon.pixmap(32, 32));
            // The text starts after the 32-unit icon at x 60, or at 18 when there is no icon.
            textX = 60;
        }
        if (!m_strText.isEmpty()) {
            painter->setFont(font);
            painter->setPen(QPen(QColor("#7f7f7f"), 4, Qt::SolidLine));
            if (m_bSelected) {
                const int textWidth = QFontMetrics(font).horizontalAdvance(m_strText);
                // For the selected tab, a 2-high underline is drawn at y 35, trimmed by 2 on each
                // side of the text, and a different pen is then used for the text.
                fillWith(painter, QColor("#FA3239"), QRectF(textX + 2, 35, textWidth - 4, 2));
                painter->setPen(QPen(QColor("#4c4c4c"), 4, Qt::SolidLine));
                painter->setBrush(Qt::NoBrush);
            }
            painter->drawText(QPointF(textX, 18), m_strText);
        }
    } else {
        // Right-to-left: the icon sits 18 in from the right edge and the text starts at x 18.
        painter->drawPixmap(QPoint(int(bounds.right() - 18 - 32), 2), m_icon.pixmap(32, 32));
        if (!m_strText.isEmpty()) {
            painter->setPen(QPen(m_bSelected ? QColor("#4c4c4c") : m_colorText, 4));
            painter->setFont(font);
            painter->drawText(QPointF(18, 25), m_strText);
        }
        // Replaces the rectangle set in paint before the close marks are drawn, so hit tests use
        // the left-edge position.
        m_rectClose = QRectF(bounds.left() + 5, 2, kCloseSize, kCloseSize);
    }
    paintCloseMarks(painter);
    if (!m_pmTabLine.isNull()) {
        // A separator 2 wide and 30 tall, starting 6 down, sits on the right edge when
        // left-to-right and on the left edge otherwise.
        const int x = isLeftToRight() ? int(bounds.right() - 2) : int(bounds.left() - 2);
        fillWith(painter, m_pmTabLine, QRect(x, int(bounds.top() + 6), 2, 30));
    }
    if (m_bDragOver) {
        // The vertical indicator sits at the left edge when in front and at the right edge
        // otherwise. It starts 6 above the tab and runs the tab's height.
        const qreal x = m_bPutFront ? -1.5 : bounds.width() - 1.5;
        fillWith(painter, QColor(0, 0, 255), QRectF(x, -6, 3, bounds.height()));
    }
}

void CTabItem::paintCloseMarks(QPainter* painter)
{
    if (!m_bClosable) {
        return;
    }
    const QSize size(12, 12);
    // The close mark appears only on the selected tab. The hover mark is drawn over that spot on
    // any closable tab while the pointer is in the close rectangle.
    if (m_bSelected && !m_pmClose.isNull()) {
        painter->drawPixmap(m_rectClose.topLeft(),
                            m_pmClose.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (m_bCloseHover && !m_pmCloseHover.isNull()) {
        painter->drawPixmap(m_rectClose.topLeft(),
                            m_pmCloseHover.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

void CTabItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // A press in the close rectangle closes, never selects, whether a close mark shows or not.
    if (m_bClosable && m_rectClose.contains(event->pos())) {
        emit SignalCloseTabItem();
    } else {
        // Selection is set here so the tab repaints at once. The scene's handler then sets the
        // flag on every shown tab.
        m_bSelected = true;
        update();
        emit SignalItemSelected();
    }
    // The press is accepted in both cases, so items beneath the tab do not receive it.
    event->accept();
}

void CTabItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QToolTip::showText(event->screenPos(), m_strTips, quillet::GetParentWindow(this));
}

void CTabItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // Close hover is tracked even on tabs that cannot close, and only a change triggers a repaint.
    const bool hover = m_rectClose.contains(event->pos());
    if (hover != m_bCloseHover) {
        m_bCloseHover = hover;
        update();
    }
    // Showing an empty text first makes the tip follow the pointer.
    QToolTip::showText(event->screenPos(), QString());
    QToolTip::showText(event->screenPos(), m_strTips);
}

void CTabItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (m_bCloseHover) {
        m_bCloseHover = false;
        update();
    }
    QToolTip::hideText();
}

void CTabItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!IsTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Only tab drags turn on the indicator; dragMoveEvent chooses its side.
    m_bDragOver = true;
    update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CTabItem::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!IsTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    m_bDragOver = false;
    update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CTabItem::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!IsTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Half the width separates front from back. For an unpinned 132-wide tab laid out
    // left-to-right, x 60 goes in front and x 66 behind. Right-to-left, x 66 counts as in front.
    const qreal half = boundingRect().width() * 0.5;
    const qreal x = event->pos().x();
    // Pinned tabs keep the indicator behind them: nothing is dropped into the pinned group.
    const bool putFront = isLeftToRight() ? (!m_bPinned && x < half) : (m_bPinned || x <= half);
    if (putFront != m_bPutFront) {
        m_bPutFront = putFront;
        update();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CTabItem::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    // The flag is cleared before the check, so any drop ends the indicator.
    m_bDragOver = false;
    if (IsTabDrag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // Reports the dragged tab's index and the side, and leaves the move to the receiver.
        emit SignalDragDropItem(TabDragIndex(event->mimeData()), m_bPutFront);
    } else {
        event->ignore();
    }
    update();
}

} // namespace commontoolsfw
