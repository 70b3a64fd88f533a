/*
 * Graphics scene that owns and lays out a row or column of CTabItem tabs, together with an
 * invisible drop strip, an overflow arrow and a popup menu of the tabs. m_listTabs keeps the tabs
 * in order with the pinned ones first, counted by m_iPinnedCount. An insert, a removal or a
 * scene-rect change reruns the layout, which recopies the shared pixmaps, rebuilds the menu and
 * recounts m_iShownCount, and then the current index is reapplied. In a vertical scene, tabs that
 * do not fit are hidden and reached through the arrow's menu. Tab signals come back through
 * sender() and leave as index-based signals.
 */
#include "TabScene.h"

#include <QAction>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>

#include "ArrowItem.h"
#include "TabBarBackgroundItem.h"
#include "TabItem.h"
#include "quillet/CMenu.h"

namespace commontoolsfw {

namespace {
// The drop strip is 39 high. Along the layout the arrow reserves 17 and the end margin 15, and the
// first tab starts 5 in.
const qreal kBackgroundHeight = 39;
const int kArrowLength = 17;
const int kEndMargin = 15;
const int kStartMargin = 5;
} // namespace

CTabScene::CTabScene(QObject* parent, bool bDragOut) : QGraphicsScene(parent), m_bDragOut(bDragOut)
{
    // The strip's width is reset from the scene rect in OnSceneRectChanged.
    m_pBackground = new CTabBarBackgroundItem(m_rectScene.width(), kBackgroundHeight);
    addItem(m_pBackground);
    connect(m_pBackground, &CTabBarBackgroundItem::SignalDragEnter, this, &CTabScene::OnDragEnterHideItem);
    connect(m_pBackground, &CTabBarBackgroundItem::SignalDrop, this, &CTabScene::OnDropAtHideItem);

    m_pArrow = new CArrowItem;
    addItem(m_pArrow);
    connect(m_pArrow, &CArrowItem::SignalArrowClicked, this, &CTabScene::OnArrowClicked);
    m_pArrow->hide();

    // The menu has no parent widget. The scene owns it through the unique_ptr and resets it first
    // in the destructor.
    m_pMenu = std::make_unique<quillet::CMenu>(nullptr);
    // Hiding the menu marks the arrow, so the release that closed the menu does not open it again.
    connect(m_pMenu.get(), &QMenu::aboutToHide, m_pArrow, &CArrowItem::OnMenuHide);

    // The rect is set before the connect, so this first 1-by-1 rect does not trigger a layout.
    setSceneRect(0, 0, 1, 1);
    connect(this, &QGraphicsScene::sceneRectChanged, this, &CTabScene::OnSceneRectChanged);
}

CTabScene::~CTabScene()
{
    m_pMenu.reset();
    delete m_pDropTab;
}

int CTabScene::AddTab(const QIcon& icon, const QString& text)
{
    return InsertTabItem(-1, icon, text, QVariant(), false);
}

int CTabScene::AddTab(const QString& text)
{
    return InsertTabItem(-1, QIcon(), text, QVariant(), false);
}

int CTabScene::InsertTab(int index, const QIcon& icon, const QString& text)
{
    return InsertTabItem(index, icon, text, QVariant(), false);
}

int CTabScene::InsertTab(int index, const QString& text)
{
    return InsertTabItem(index, QIcon(), text, QVariant(), false);
}

int CTabScene::InsertTabItem(int index, const QIcon& icon, const QString& text, const QVariant& data,
                             bool pinned)
{
    CTabItem* tab = nullptr;
    // m_iTabKind chooses what the tab keeps: 0 keeps icon and text, 1 only the icon, 2 only the
    // text. Any other value adds nothing and returns -1.
    switch (m_iTabKind) {
    case 0:
        tab = new CTabItem(icon, text);
        break;
    case 1:
        tab = new CTabItem(icon, QString());
        break;
    case 2:
        tab = new CTabItem(QIcon(), text);
        break;
    default:
        return -1;
    }
    addItem(tab);
    connect(tab, &CTabItem::SignalItemSelected, this, &CTabScene::OnItemSelected);
    connect(tab, &CTabItem::SignalCloseTabItem, this, &CTabScene::OnTabItemClosed);
    connect(tab, &CTabItem::SignalDragDropItem, this, &CTabScene::OnDragDropItem);
    // The caller's data is kept in the item's Qt::UserRole slot, where TabData reads it back.
    tab->setData(Qt::UserRole, data);

    // An out-of-range index, including the -1 from AddTab, appends the tab. For example, index 7
    // with 3 tabs lands at 3.
    if (index < 0 || index >= m_listTabs.size()) {
        index = m_listTabs.size();
        m_listTabs.append(tab);
    } else {
        m_listTabs.insert(index, tab);
    }
    // Pinning can move the tab to the end of the pinned group, which is why the return value is
    // looked up again.
    SetTabPinned(index, pinned);
    layoutByOrientation();
    // Reapplies the current index so that only that shown tab is drawn as selected.
    SetCurrentIndex(m_iCurrentIndex);
    if (index == 0) {
        // Drawn as selected; the current index is left alone until a tab is chosen.
        tab->SetSelected(true);
    }
    return m_listTabs.indexOf(tab);
}

void CTabScene::RemoveTab(int index)
{
    if (!IsValidIndex(index)) {
        return;
    }
    CTabItem* tab = m_listTabs.takeAt(index);
    // Removing a tab from inside the pinned group shrinks the group.
    if (index < m_iPinnedCount) {
        --m_iPinnedCount;
    }
    delete tab;
    layoutByOrientation();
    SetCurrentIndex(m_iCurrentIndex);
    // Removing a tab at or before the current one moves the current index back by one, never below
    // 0. For example, removing 1 while 3 is current makes 2 current.
    if (index <= m_iCurrentIndex) {
        m_iCurrentIndex = qMax(0, m_iCurrentIndex - 1);
    }
    SetCurrentIndex(m_iCurrentIndex);
}

void CTabScene::SetCurrentIndex(int index)
{
    if (index < 0 || index >= m_listTabs.size()) {
        return;
    }
    // An index beyond the shown tabs is clamped to the last shown one. For example, 6 with 4 shown
    // becomes 3.
    if (index >= m_iShownCount && m_iShownCount > 0) {
        index = m_iShownCount - 1;
    }
    m_iCurrentIndex = index;
    // Only shown tabs are updated; hidden tabs keep their flag.
    for (int k = 0; k < m_iShownCount && k < m_listTabs.size(); ++k) {
        m_listTabs.at(k)->SetSelected(k == index);
    }
    // Emitted on every valid call, even when the index has not changed.
    emit SignalCurrentChanged(index);
}

void CTabScene::ShowTab(int index)
{
    if (!IsValidIndex(index) || index == m_iCurrentIndex) {
        return;
    }
    // A hidden tab is moved forward rather than selected where it is. When every tab is shown, or
    // none is counted as shown, the tab is just selected.
    if (m_iShownCount > 0 && m_iShownCount < m_listTabs.size() && index >= m_iShownCount) {
        bringHiddenTabForward(index);
    } else {
        SetCurrentIndex(index);
    }
}

void CTabScene::Relayout()
{
    layoutByOrientation();
    SetCurrentIndex(m_iCurrentIndex);
}

void CTabScene::layoutByOrientation()
{
    // Orientation values other than 0 and 1 leave the layout as it is.
    if (m_iOrientation == 0) {
        LayoutHorizontal();
    } else if (m_iOrientation == 1) {
        LayoutVertical();
    }
}

void CTabScene::addMenuEntry(int index)
{
    const CTabItem* tab = m_listTabs.at(index);
    QAction* action = m_pMenu->addAction(tab->Icon(), tab->Text());
    // The action stores the tab's index as of this layout, and OnMenuItemClicked reads it back.
    action->setData(index);
    connect(action, &QAction::triggered, this, &CTabScene::OnMenuItemClicked);
}

void CTabScene::LayoutHorizontal()
{
    // A scene narrower than the arrow plus the end margin keeps its previous layout.
    if (int(m_rectScene.width() - kArrowLength - kEndMargin) < 0) {
        return;
    }
    m_pMenu->clear();
    m_listDisplayOrder.clear();
    const QList<QGraphicsView*> list = views();
    // The direction comes from the first view, and is left-to-right when there is no view.
    const Qt::LayoutDirection direction = list.isEmpty() ? Qt::LeftToRight : list.first()->layoutDirection();
    // Right-to-left starts 5 in from the right edge and steps left by each tab's width. Every tab
    // sits 2 down.
    int x = direction == Qt::LeftToRight ? kStartMargin : int(width() - kStartMargin);
    for (int i = 0; i < m_listTabs.size(); ++i) {
        CTabItem* tab = m_listTabs.at(i);
        tab->m_pmSel = m_pmSel;
        tab->m_pmUnSel = m_pmUnSel;
        tab->m_pmClose = m_pmClose;
        tab->m_pmCloseHover = m_pmCloseHover;
        tab->m_pmTabLine = m_pmTabLine;
        tab->m_colorText = m_colorTabText;
        tab->m_iDirection = direction;
        tab->setZValue(0);
        tab->show();
        if (direction == Qt::LeftToRight) {
            tab->setPos(x, 2);
            x = int(x + tab->boundingRect().width());
        } else {
            x = int(x - tab->boundingRect().width());
            tab->setPos(x, 2);
        }
        m_listDisplayOrder.append(i);
        addMenuEntry(i);
    }
    // The horizontal layout hides nothing: every tab counts as shown and every tab is also listed
    // in the menu.
    m_iShownCount = m_listTabs.size();
}

void CTabScene::LayoutVertical()
{
    // This is the space left in the column after the arrow and the end margin. Each tab's height
    // is taken off it in turn.
    int remaining = int(m_rectScene.height() - kArrowLength - kEndMargin);
    if (remaining < 0) {
        return;
    }
    m_pMenu->clear();
    m_listDisplayOrder.clear();
    int y = kStartMargin;
    bool overflow = false;
    int shown = 0;
    for (int i = 0; i < m_listTabs.size(); ++i) {
        CTabItem* tab = m_listTabs.at(i);
        // For example, a height of 200 leaves 168. Three 64-tall icon tabs leave 104, then 40,
        // then -24, so the first two tabs show and the third and later are hidden.
        remaining = int(remaining - tab->boundingRect().height());
        if (remaining < 0) {
            overflow = true;
            // Hidden tabs still get menu entries, after those of the shown tabs, so the menu lists
            // the tabs in order.
            for (int k = i; k < m_listTabs.size(); ++k) {
                m_listTabs.at(k)->hide();
                addMenuEntry(k);
            }
            break;
        }
        tab->m_pmSel = m_pmSel;
        tab->m_pmUnSel = m_pmUnSel;
        tab->m_pmClose = m_pmClose;
        tab->m_pmCloseHover = m_pmCloseHover;
        tab->setZValue(0);
        tab->show();
        tab->setPos(2, y);
        m_listDisplayOrder.append(i);
        y = int(y + tab->boundingRect().height());
        addMenuEntry(i);
        ++shown;
    }
    m_iShownCount = shown;
    if (!overflow) {
        m_pArrow->hide();
        return;
    }
    // The arrow sits 5 above the bottom edge, in the 17 units reserved for it, and its pixmaps are
    // recopied on each layout.
    m_pArrow->setPos(2, m_rectScene.height() - kArrowLength - 5);
    m_pArrow->m_pmArrow = m_pmArrow;
    m_pArrow->m_pmSelArrowItem = m_pmSelArrowItem;
    m_pArrow->m_pmHoverArrowItem = m_pmHoverArrowItem;
    m_pArrow->m_pmUnSelArrowItem = m_pmUnSelArrowItem;
    m_pArrow->show();
}

int CTabScene::TabsWidth() const
{
    int total = 0;
    for (const CTabItem* tab : m_listTabs) {
        // Adds 5 for each tab. For example, tabs 132 and 72 wide give 214.
        total = int(total + tab->boundingRect().width() + 5);
    }
    return total;
}

QVariant CTabScene::TabData(int index) const
{
    return IsValidIndex(index) ? m_listTabs.at(index)->data(Qt::UserRole) : QVariant();
}

void CTabScene::SetTabData(int index, const QVariant& data)
{
    if (IsValidIndex(index)) {
        m_listTabs.at(index)->setData(Qt::UserRole, data);
    }
}

QString CTabScene::TabText(int index) const
{
    return IsValidIndex(index) ? m_listTabs.at(index)->Text() : QString();
}

QIcon CTabScene::TabIcon(int index) const
{
    return IsValidIndex(index) ? m_listTabs.at(index)->Icon() : QIcon();
}

QString CTabScene::TabTips(int index) const
{
    return IsValidIndex(index) ? m_listTabs.at(index)->Tips() : QString();
}

void CTabScene::SetTabTips(int index, const QString& tips)
{
    if (IsValidIndex(index)) {
        m_listTabs.at(index)->m_strTips = tips;
    }
}

void CTabScene::SetTabClosable(int index, bool closable)
{
    if (IsValidIndex(index)) {
        m_listTabs.at(index)->SetClosable(closable);
    }
}

void CTabScene::SetTabPinned(int index, bool pinned)
{
    if (!IsValidIndex(index) || m_listTabs.at(index)->m_bPinned == pinned) {
        return;
    }
    // The count changes first, so the target is the new last pinned slot. With two tabs pinned,
    // pinning tab 5 makes the count 3 and moves the tab to index 2.
    m_iPinnedCount += pinned ? 1 : -1;
    m_listTabs.at(index)->m_bPinned = pinned;
    // A newly pinned tab joins the pinned group at its end; unpinning moves nothing.
    if (pinned && index > m_iPinnedCount - 1) {
        moveTab(index, m_iPinnedCount - 1);
        Relayout();
    }
}

void CTabScene::moveTab(int from, int to)
{
    m_listTabs.move(from, to);
    // Every reorder is reported with its old and new positions.
    emit SignalTabMoved(from, to);
}

void CTabScene::bringHiddenTabForward(int index)
{
    // The hidden tab goes right after the pinned group and becomes current. Relayout then places
    // it among the leading tabs and reapplies the index.
    m_listTabs.move(index, m_iPinnedCount);
    m_iCurrentIndex = m_iPinnedCount;
    emit SignalTabMoved(index, m_iPinnedCount);
    Relayout();
}

void CTabScene::SetPixmap(PixmapRole role, const QPixmap& pixmap)
{
    // The pixmaps are only stored here. The tabs and the arrow pick them up at the next layout.
    switch (role) {
    case PmArrow:
        m_pmArrow = pixmap;
        break;
    case PmSelArrow:
        m_pmSelArrowItem = pixmap;
        break;
    case PmHoverArrow:
        m_pmHoverArrowItem = pixmap;
        break;
    case PmUnSelArrow:
        m_pmUnSelArrowItem = pixmap;
        break;
    case PmSel:
        m_pmSel = pixmap;
        break;
    case PmUnSel:
        m_pmUnSel = pixmap;
        break;
    case PmClose:
        m_pmClose = pixmap;
        break;
    case PmCloseHover:
        m_pmCloseHover = pixmap;
        break;
    case PmTabLine:
        m_pmTabLine = pixmap;
        break;
    }
}

void CTabScene::SetTabTextColor(const QColor& color)
{
    // Only the horizontal layout copies this colour into the tabs, at the next layout.
    m_colorTabText = color;
}

int CTabScene::indexOfSender() const
{
    // Returns -1 when the sender is not one of the tabs, for example on a direct call.
    return m_listTabs.indexOf(qobject_cast<CTabItem*>(sender()));
}

CTabItem* CTabScene::lastShownTab() const
{
    // Null when no tab is counted as shown, or when the count exceeds the list.
    return m_iShownCount > 0 && m_iShownCount <= m_listTabs.size() ? m_listTabs.at(m_iShownCount - 1)
                                                                   : nullptr;
}

void CTabScene::OnItemSelected()
{
    const int index = indexOfSender();
    // A press on the tab that is already current is reported separately instead of selecting it
    // again.
    if (index == m_iCurrentIndex) {
        emit SignalTabDuplicateSelected(index);
    } else {
        SetCurrentIndex(index);
    }
}

void CTabScene::OnTabItemClosed()
{
    // The owner decides; the scene removes nothing by itself.
    emit SignalTabAboutToClose(indexOfSender());
}

void CTabScene::OnArrowClicked()
{
    const QList<QGraphicsView*> list = views();
    if (list.isEmpty()) {
        return;
    }
    QPointF point = m_pArrow->scenePos();
    // In a vertical scene the menu opens at the scene's width beside the arrow. Otherwise it opens
    // 41 below and 2 to the right of it.
    point += m_iOrientation == 1 ? QPointF(int(width()), 0) : QPointF(2, 41);
    QGraphicsView* view = list.first();
    m_pMenu->popup(view->mapToGlobal(view->mapFromScene(point)));
}

void CTabScene::OnMenuItemClicked()
{
    // Clears the arrow's shown flag, so the next click on the arrow opens the menu again.
    m_pArrow->ClearMenuShown();
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) {
        return;
    }
    const int index = action->data().toInt();
    if (!IsValidIndex(index)) {
        return;
    }
    // A shown tab is simply selected; a hidden tab is first moved forward.
    if (index < m_iShownCount) {
        SetCurrentIndex(index);
    } else {
        bringHiddenTabForward(index);
    }
}

void CTabScene::OnSceneRectChanged(const QRectF& rectScene)
{
    // Stores the rect that the layouts measure against, resizes the drop strip to its width and
    // lays out again.
    m_rectScene = rectScene;
    m_pBackground->SetWidth(rectScene.width());
    Relayout();
}

void CTabScene::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // Wheel up selects the previous tab and wheel down the next. The result is clamped to the last
    // shown tab, and SetCurrentIndex ignores an index that is still out of range, such as -1 when
    // going up from 0.
    int index = event->delta() > 0 ? m_iCurrentIndex - 1 : m_iCurrentIndex + 1;
    index = qMin(index, m_iShownCount - 1);
    SetCurrentIndex(index);
    // The event is passed on to the base scene after the tab change.
    QGraphicsScene::wheelEvent(event);
}

} // namespace commontoolsfw
