// Reordering by dragging along the bar, dragging a tab out of the bar and dropping tabs into it.
#include <QDrag>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QWidget>

#include "ArrowItem.h"
#include "TabBarBackgroundItem.h"
#include "TabDragRecord.h"
#include "TabItem.h"
#include "TabScene.h"

namespace commontoolsfw {

namespace {
// The Z value given to the tab being dragged, so it paints over the tabs it passes.
const qreal kDragZ = 65535;
// Room kept clear at the far end of the strip for the overflow arrow while it is visible.
const qreal kArrowReserve = 22;
// The gap at each end of the strip that a dragged tab's leading edge may not cross.
const qreal kStripMargin = 5;
} // namespace

// The tab's size along the bar, taken from its bounding rect. It sets both the drag limits and the
// swap threshold.
qreal CTabScene::extent(const CTabItem* tab) const
{
    const QRectF bounds = tab->boundingRect();
    return m_iOrientation == 1 ? bounds.height() : bounds.width();
}

// A left press on a tab, rather than on the background or the arrow, arms a new reorder or
// drag-out gesture and clears the state left by the last drop. Nothing is armed while m_bMovable
// is false, so neither reordering nor drag-out can start.
void CTabScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_bMovable) {
        QGraphicsItem* item = itemAt(event->scenePos(), QTransform());
        if (item != m_pBackground && item != m_pArrow) {
            m_bDropDone = false;
            m_bPressed = (event->buttons() & Qt::LeftButton) != 0;
            m_bDraggingOut = false;
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

// Moves the current tab with the pointer. Once it comes within half a neighbour's extent of that
// neighbour, the neighbour jumps into the slot being left and the two swap in m_listDisplayOrder.
// m_listTabs itself changes only on release.
void CTabScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    // Pinned tabs, a drag already going out and the rest of a gesture that ended in a drop never
    // reorder. The base handler is skipped for these too.
    if (!m_bPressed || m_bDraggingOut || m_bDropDone || !m_bMovable || m_listTabs.isEmpty() ||
        !IsValidIndex(m_iCurrentIndex) || m_iCurrentIndex < m_iPinnedCount) {
        return;
    }
    // The step is truncated to whole pixels. For example, going from x 100.0 to 93.4 gives -6, and
    // a negative step means moving towards the front.
    const int delta = int(along(event->scenePos()) - along(event->lastScenePos()));
    MoveCurrentBy(delta);
    const int neighbour = NeighbourIndex(delta < 0);
    if (neighbour < 0) {
        return;
    }
    CTabItem* current = m_listTabs.at(m_iCurrentIndex);
    CTabItem* other = m_listTabs.at(neighbour);
    const qreal distance = qAbs(along(current->scenePos()) - along(other->scenePos()));
    // Example: for a neighbour 80 wide whose position is 35 away, 40 > 35, so they swap. A
    // neighbour passed while moving towards the front shifts back by the dragged tab's extent.
    if (extent(other) / 2 > distance) {
        // The neighbour takes the place the dragged tab is leaving.
        const qreal shift = delta < 0 ? extent(current) : -extent(current);
        other->setPos(m_iOrientation == 1 ? other->pos() + QPointF(0, shift)
                                          : other->pos() + QPointF(shift, 0));
        const int a = m_listDisplayOrder.indexOf(m_iCurrentIndex);
        const int b = m_listDisplayOrder.indexOf(neighbour);
        // indexOf gives -1 for a tab missing from the display order, and no swap is made then.
        if (a >= 0 && b >= 0) {
            m_listDisplayOrder.swapItemsAt(a, b);
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
}

// Setting m_bMoving makes release commit the new order. A step that would leave the allowed range
// is dropped whole, not clamped. Example: in a scene 400 wide with a tab 100 wide and the arrow
// shown, the range is 5 to 273, so a move to 280 is refused.
void CTabScene::MoveCurrentBy(int delta)
{
    m_bMoving = true;
    CTabItem* tab = m_listTabs.at(m_iCurrentIndex);
    tab->setZValue(kDragZ);
    const QPointF moved =
        m_iOrientation == 1 ? tab->scenePos() + QPointF(0, delta) : tab->scenePos() + QPointF(delta, 0);
    const qreal start = along(m_rectScene.topLeft()) + kStripMargin;
    qreal end = along(m_rectScene.bottomRight()) - (extent(tab) + kStripMargin);
    if (m_pArrow->isVisible()) {
        end -= kArrowReserve;
    }
    const qreal position = along(moved);
    if (position >= start && position <= end) {
        tab->setPos(moved);
    }
}

// Returns the tab index in the display slot before or after the current tab's, or -1. That slot
// must lie past the pinned tabs and inside the shown ones, so a dragged tab never trades places
// with a pinned or hidden tab.
int CTabScene::NeighbourIndex(bool towardsFront) const
{
    const int position = m_listDisplayOrder.indexOf(m_iCurrentIndex);
    const int target = towardsFront ? position - 1 : position + 1;
    if (position < 0 || target < m_iPinnedCount || target >= m_iShownCount || target < 0 ||
        target >= m_listDisplayOrder.size() || target >= m_listTabs.size()) {
        return -1;
    }
    return m_listDisplayOrder.at(target);
}

// Each slot p whose display entry q lies further back gets tab q moved into it. Example: the order
// [0,2,1] moves tab 2 to 1, and a current index of 2 becomes 1, its slot in the order.
void CTabScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_bMoving) {
        const int oldCurrent = m_iCurrentIndex;
        for (int p = 0; p < m_listDisplayOrder.size(); ++p) {
            const int q = m_listDisplayOrder.at(p);
            if (q > p && q < m_listTabs.size()) {
                moveTab(q, p);
            }
        }
        m_iCurrentIndex = m_listDisplayOrder.indexOf(oldCurrent);
        m_bMoving = false;
        Relayout();
    }
    m_bPressed = false;
    QGraphicsScene::mouseReleaseEvent(event);
}

// Runs before mouse-move dispatch. Once the armed current tab is pulled outside the scene rect,
// the drag-out starts, and afterwards m_bDraggingOut keeps mouseMoveEvent from reordering. The
// move is consumed only when the drag ended with no target.
bool CTabScene::event(QEvent* event)
{
    if (event->type() == QEvent::GraphicsSceneMouseMove && m_bDragOut && m_bPressed && !m_bDraggingOut &&
        IsValidIndex(m_iCurrentIndex) && m_iCurrentIndex >= m_iPinnedCount) {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        if (!m_rectScene.contains(mouse->scenePos())) {
            startDragOut(mouse);
            if (!m_bPressed) {
                return true;
            }
        }
    } else if (event->type() == QEvent::GraphicsSceneDragLeave) {
        // Clears the drop mark that OnDragEnterHideItem puts on the last shown tab.
        if (CTabItem* last = lastShownTab()) {
            last->SetDragOver(false);
        }
    }
    return QGraphicsScene::event(event);
}

// Packs the current tab into the drag's mime data and removes it from the bar before the blocking
// exec. m_varDragData keeps the tab's data for DragData() afterwards.
void CTabScene::startDragOut(QGraphicsSceneMouseEvent* event)
{
    if (CTabItem* last = lastShownTab()) {
        last->SetDragOver(false);
    }
    m_bDraggingOut = true;
    m_varDragData = TabData(m_iCurrentIndex);
    TabDragRecord record;
    record.text = TabText(m_iCurrentIndex);
    record.data = m_varDragData;
    record.index = m_iCurrentIndex;
    record.tips = TabTips(m_iCurrentIndex);
    record.icon = TabIcon(m_iCurrentIndex);
    auto* mime = new QMimeData;
    WriteTabDragRecord(mime, record);
    // The tab leaves the bar now and is not put back if the drag finds no target: the owner turns
    // SignalDragOutTabBar into a tear-off.
    RemoveTab(m_iCurrentIndex);
    emit SignalDragLeaveTabBar();
    auto* drag = new QDrag(event->widget());
    drag->setMimeData(mime);
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    // An ignored drag, or a move with no target widget in this application, is reported as a drag
    // out of the bar.
    if (result == Qt::IgnoreAction || (result == Qt::MoveAction && !drag->target())) {
        m_bPressed = false;
        emit SignalDragOutTabBar();
    }
}

// Only mime data that ReadTabDragRecord can parse is accepted. A fresh drop tab is built from the
// record, replacing any tab left by an earlier enter, and is kept out of m_listTabs until a drop
// handler inserts it.
void CTabScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    TabDragRecord record;
    if (!ReadTabDragRecord(event->mimeData(), &record)) {
        event->ignore();
        return;
    }
    for (int k = 0; k < m_iShownCount && k < m_listTabs.size(); ++k) {
        m_listTabs.at(k)->update();
    }
    m_pBackground->update();
    delete m_pDropTab;
    m_pDropTab = new CTabItem(record.icon, record.text);
    m_pDropTab->m_strTips = record.tips;
    m_pDropTab->setData(Qt::UserRole, record.data);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// A duplicate is an existing tab with both the same user data and the same text. With no drop tab
// there is no duplicate.
bool CTabScene::IsDroppedTabDuplicate() const
{
    if (!m_pDropTab) {
        return false;
    }
    const QVariant data = m_pDropTab->data(Qt::UserRole);
    for (const CTabItem* tab : m_listTabs) {
        if (tab->data(Qt::UserRole) == data && tab->Text() == m_pDropTab->Text()) {
            return true;
        }
    }
    return false;
}

// The sender is the tab dropped on, and bPutFront picks the side. The index is raised past the
// pinned tabs: with two pinned tabs, a drop after tab 0 gives 1, which becomes 2.
void CTabScene::OnDragDropItem(int, bool bPutFront)
{
    if (IsDroppedTabDuplicate()) {
        return;
    }
    int target = indexOfSender();
    if (!bPutFront) {
        ++target;
    }
    m_iCurrentIndex = qMax(target, m_iPinnedCount);
    AddDroppedTab();
}

void CTabScene::OnDragEnterHideItem()
{
    if (CTabItem* last = lastShownTab()) {
        last->SetDragOver(true);
    }
}

void CTabScene::OnDropAtHideItem()
{
    if (IsDroppedTabDuplicate()) {
        return;
    }
    if (CTabItem* last = lastShownTab()) {
        last->SetDragOver(false);
    }
    // If some tabs are hidden, the tab goes into the last shown slot; if none are hidden, it is
    // appended after them. Example: 5 tabs with 3 shown gives 2, and 3 tabs all shown gives 3.
    int target = m_iShownCount < m_listTabs.size() ? m_iShownCount - 1 : m_iShownCount;
    m_iCurrentIndex = qMax(target, m_iPinnedCount);
    AddDroppedTab();
}

void CTabScene::AddDroppedTab()
{
    // These flags keep the rest of this mouse gesture from reordering or dragging out.
    m_bDropDone = true;
    m_bPressed = false;
    if (!m_pDropTab) {
        return;
    }
    // The drop handlers put the insertion index into the current index.
    const int index = InsertTabItem(m_iCurrentIndex, m_pDropTab->Icon(), m_pDropTab->Text(),
                                    m_pDropTab->data(Qt::UserRole), false);
    // -1 means the tab kind is unknown: nothing is signalled or laid out, but the drop tab is
    // still deleted.
    if (index >= 0) {
        SetTabTips(index, m_pDropTab->Tips());
        emit SignalTabDragAdded(index);
        Relayout();
    }
    delete m_pDropTab;
    m_pDropTab = nullptr;
}

} // namespace commontoolsfw
