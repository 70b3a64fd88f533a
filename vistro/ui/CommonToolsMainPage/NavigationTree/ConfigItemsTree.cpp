/*
 * Builds the navigation tree on a one-column QStandardItemModel painted by ItemDelegate. addItem
 * turns a TabsInfoTree into a top-level item whose children are its entries, and stores name,
 * icon, level, expansion and TabsInfo in custom roles. It also builds an ItemMenuList popup keyed
 * by node id. Clicks arrive from CustomTreeView with the delegate's hit code: ArrowHit toggles
 * expansion, and anything else emits the row's TabsInfo. ExpandedRole follows the view's expanded
 * and collapsed signals so the delegate can choose the arrow image.
 */
#include "ConfigItemsTree.h"

#include "ItemDelegate.h"
#include "ItemMenuList.h"
#include "TreeRoles.h"

namespace commontoolsfw {

namespace {
// Whether hovering a node opens its popup list. Nothing turns it on.
bool g_bHoverPopup = false;

// Used to snap a hover point to its row; it must agree with the 48px item height in the style
// sheet below.
const int kTreeRowHeight = 48;
const int kPopupWidth = 200;
const int kPopupOffsetX = 58;
} // namespace

ConfigItemsTree::ConfigItemsTree(QWidget* parent) : CustomTreeView(parent)
{
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setAnimated(false);
    setIndentation(0);
    setExpandsOnDoubleClick(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The tree's own model and delegate replace the ones CustomTreeView installed in its
    // constructor.
    m_pModel = new QStandardItemModel(0, 1, this);
    setModel(m_pModel);
    m_pItemDelegate = new ItemDelegate(this);
    setItemDelegate(m_pItemDelegate);

    setStyleSheet(
        "QTreeView{background: #ffffff; border:none; font: 12px;}QTreeView::item{width : 216px; height: "
        "48px;background:#ffffff;color:rgba(0,0,0,0.70);}");

    connect(this, &CustomTreeView::signalHover, this, &ConfigItemsTree::onHover);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_pModel->setData(index, true, ExpandedRole); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_pModel->setData(index, false, ExpandedRole); });
    connect(this, QOverload<QModelIndex, int>::of(&CustomTreeView::signalClicked), this,
            &ConfigItemsTree::onViewClicked);
}

ConfigItemsTree::~ConfigItemsTree() = default;

void ConfigItemsTree::addItem(const TabsInfoTree& node)
{
    auto* nodeItem = new QStandardItem(node.strText);
    nodeItem->setData(node.strText, NameRole);
    nodeItem->setData(node.strIcon, IconRole);
    nodeItem->setToolTip(node.strText);
    nodeItem->setData(!node.vecChildren.isEmpty(), HasChildrenRole);
    nodeItem->setEditable(false);
    nodeItem->setData(false, ExpandedRole);
    // A LevelRole of false marks a top-level node, and children get true; the delegate and onHover
    // use this to skip icons and popups for children.
    nodeItem->setData(false, LevelRole);
    nodeItem->setData(QVariant::fromValue(static_cast<const TabsInfo&>(node)), TabsInfoRole);
    // Only nodes without children stay selectable.
    if (!node.vecChildren.isEmpty()) {
        nodeItem->setSelectable(false);
    }
    for (const TabsInfo& child : node.vecChildren) {
        auto* item = new QStandardItem(child.strText);
        item->setEditable(false);
        item->setToolTip(child.strText);
        item->setData(child.strText, NameRole);
        item->setData(true, LevelRole);
        item->setData(QVariant::fromValue(child), TabsInfoRole);
        nodeItem->appendRow(item);
    }
    m_pModel->appendRow(nodeItem);

    auto* list = new ItemMenuList(this);
    list->setNode(node);
    connect(list, &ItemMenuList::signalNodeClicked, this, &ConfigItemsTree::signalNodeClicked);
    m_mapPopups.emplace(node.iId, list);
}

ItemMenuList* ConfigItemsTree::popup(int key) const
{
    const auto it = m_mapPopups.find(key);
    return it == m_mapPopups.end() ? nullptr : it->second;
}

void ConfigItemsTree::onViewClicked(QModelIndex index, int role)
{
    if (!index.isValid()) {
        return;
    }
    if (role == ArrowHit) {
        if (index.data(ExpandedRole).toBool()) {
            collapse(index);
        } else {
            expand(index);
        }
        return;
    }
    emit signalNodeClicked(index.data(TabsInfoRole).value<TabsInfo>());
}

void ConfigItemsTree::onHover(QModelIndex index, QPoint hoverPos)
{
    // Child rows never open a popup.
    if (!index.isValid() || index.data(LevelRole).toBool() || !g_bHoverPopup) {
        return;
    }
    // Looked up by the node's id (the popups' key), never inserting an empty entry.
    ItemMenuList* list = popup(index.data(TabsInfoRole).value<TabsInfo>().iId);
    if (!list) {
        return;
    }
    const QPoint origin = mapToGlobal(pos());
    list->setFixedWidth(kPopupWidth);
    // The hover y is snapped down to its row's top and then raised one row: y = 100 gives
    // (100/48)*48 - 48 = 48.
    list->move(origin.x() + kPopupOffsetX,
               origin.y() + (hoverPos.y() / kTreeRowHeight) * kTreeRowHeight - kTreeRowHeight);
    list->show();
}

void ConfigItemsTree::onUpdateDisplayItems(std::map<int, bool> checkedStatusMap)
{
    // Only the children of the third top-level node are affected, and with fewer than three nodes
    // nothing changes. Each key is a child row that is hidden when its value is false; for
    // example, {1:false} hides that node's second child.
    if (checkedStatusMap.empty() || m_pModel->rowCount() < 3) {
        return;
    }
    const QModelIndex third = m_pModel->index(2, 0);
    for (const auto& entry : checkedStatusMap) {
        setRowHidden(entry.first, third, !entry.second);
    }
}

void ConfigItemsTree::selectFirstNode()
{
    const QModelIndex first = m_pModel->index(0, 0);
    const QModelIndex child = m_pModel->index(0, 0, first);
    if (first.isValid() && child.isValid()) {
        setCurrentIndex(child);
        collapse(first);
    }
}

void ConfigItemsTree::setCurrentPopupRow(int key, int row)
{
    // A negative row is ignored rather than clearing every popup.
    if (row < 0) {
        return;
    }
    for (auto& entry : m_mapPopups) {
        // The popup under key selects row; every other popup clears its current row with -1 and
        // repaints.
        entry.second->setCurrentChildRow(entry.first == key ? row : -1);
        if (entry.first != key) {
            entry.second->update();
        }
    }
}

void ConfigItemsTree::keyPressEvent(QKeyEvent*)
{
    // Keys neither move the current row nor open anything.
}

} // namespace commontoolsfw
