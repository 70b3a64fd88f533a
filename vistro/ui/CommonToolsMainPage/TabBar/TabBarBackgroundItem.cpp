/*
 * Transparent drop target under the tabs. dragMoveEvent accepts tab drags as moves and reports
 * each accepted move with SignalDragEnter, except within the first 20 units along the bar.
 * dropEvent accepts tab drags and reports the dragged tab's index with SignalDrop. The width
 * follows SetWidth; the height stays as constructed.
 */
#include "TabBarBackgroundItem.h"

#include <QGraphicsSceneDragDropEvent>

#include "TabDragRecord.h"
#include "TabScene.h"

namespace commontoolsfw {

namespace {
// The first stretch of the bar takes no drops.
const qreal kDeadStart = 20;
} // namespace

CTabBarBackgroundItem::CTabBarBackgroundItem(qreal width, qreal height, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_dWidth(width), m_dHeight(height)
{
    setAcceptDrops(true);
}

CTabBarBackgroundItem::~CTabBarBackgroundItem() = default;

void CTabBarBackgroundItem::SetWidth(qreal width)
{
    prepareGeometryChange();
    m_dWidth = width;
}

QRectF CTabBarBackgroundItem::boundingRect() const
{
    return QRectF(0, 0, m_dWidth, m_dHeight);
}

void CTabBarBackgroundItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void CTabBarBackgroundItem::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    if (const auto* tabScene = qobject_cast<const CTabScene*>(scene())) {
        // The position along the bar is y in a vertical scene and x otherwise. For example, a drag
        // at y=10 in a vertical scene is refused and one at y=25 is accepted. Outside a CTabScene
        // this check is skipped.
        const qreal along = tabScene->m_iOrientation == 1 ? event->pos().y() : event->pos().x();
        if (along < kDeadStart) {
            event->ignore();
            return;
        }
    }
    if (!IsTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // This is emitted on every accepted move, not only the first.
    emit SignalDragEnter();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CTabBarBackgroundItem::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!IsTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The signal follows the acceptance. It carries -1 when the record has no usable index.
    emit SignalDrop(TabDragIndex(event->mimeData()));
}

} // namespace commontoolsfw
