/*
 * Overflow arrow of the tab scene. Its box is sized by the scene's orientation, and it fills that
 * box with the hover brush or the plain brush. A press followed by a release emits
 * SignalArrowClicked unless the menu is already open. m_bPressed is set by the press, m_bMenuShown
 * by the emitted click, and m_bMenuHidden by the menu's aboutToHide. The next release clears the
 * flags again, and ClearMenuShown clears m_bMenuShown when a menu entry is chosen.
 */
#include "ArrowItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "TabScene.h"

namespace commontoolsfw {

CArrowItem::CArrowItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptHoverEvents(true);
}

CArrowItem::~CArrowItem() = default;

QRectF CArrowItem::boundingRect() const
{
    // The box is 41 by 17 in a vertical scene, and 17 by 41 otherwise, including when the item is
    // not in a CTabScene.
    const auto* tabScene = qobject_cast<const CTabScene*>(scene());
    if (tabScene && tabScene->m_iOrientation == 1) {
        return QRectF(0, 0, 41, 17);
    }
    return QRectF(0, 0, 17, 41);
}

void CArrowItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    // The pixmaps are used as brushes, so they are tiled inside the box rather than scaled to it.
    painter->setBrush(m_bHovered ? m_pmHoverArrowItem : m_pmUnSelArrowItem);
    painter->drawRect(boundingRect());
    painter->restore();
}

void CArrowItem::OnMenuHide()
{
    m_bMenuHidden = true;
    m_bPressedLook = false;
    update();
}

void CArrowItem::ClearMenuShown()
{
    m_bMenuShown = false;
}

void CArrowItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    m_bHovered = true;
    update();
}

void CArrowItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    m_bHovered = false;
    update();
}

void CArrowItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    m_bPressed = true;
    update();
    // Accepted, so that the release comes here.
    event->accept();
}

void CArrowItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_bMenuHidden && m_bMenuShown) {
        // This click closed the open menu; it must not reopen it.
        m_bPressed = m_bPressedLook = m_bMenuShown = m_bMenuHidden = false;
    } else if (m_bMenuShown) {
        // The menu is still open and has not hidden yet. The pressed state is dropped and nothing
        // is emitted.
        m_bPressed = m_bPressedLook = false;
    } else if (m_bPressed) {
        // This is an ordinary click that began with a press on the arrow, so the menu is asked for
        // once and marked as shown.
        emit SignalArrowClicked();
        m_bMenuShown = true;
        m_bPressed = false;
    } else {
        m_bPressed = m_bPressedLook = false;
    }
    update();
}

} // namespace commontoolsfw
