/*
 * Shows one navigation node as a frameless top-level list: the node as a header row, followed by
 * its children. All rows are tagged MenuRowRole so ItemDelegate paints them as popup rows. The
 * list uses its own member model and delegate in place of CustomTreeView's and detaches them in
 * its destructor. Clicking a child closes the list and emits that child's TabsInfo; clicking the
 * header only closes it. The event filter also closes the list on window deactivation or a press
 * reaching the widget itself.
 */
#include "ItemMenuList.h"

#include <QEvent>

#include "TreeRoles.h"

namespace commontoolsfw {

namespace {
const int kMenuRowHeight = 36;
}

ItemMenuList::ItemMenuList(QWidget* parent) : CustomTreeView(parent), m_delegate(nullptr), m_model(0, 1)
{
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    installEventFilter(this);
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setAnimated(false);
    setIndentation(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, QOverload<QModelIndex, int>::of(&CustomTreeView::signalClicked), this,
            &ItemMenuList::onClicked);
}

ItemMenuList::~ItemMenuList()
{
    setItemDelegate(nullptr);
    setModel(nullptr);
}

void ItemMenuList::setNode(const TabsInfoTree& node)
{
    auto* nodeItem = new QStandardItem;
    nodeItem->setData(node.strText, NameRole);
    nodeItem->setToolTip(node.strText);
    nodeItem->setEditable(false);
    nodeItem->setData(false, LevelRole);
    nodeItem->setData(node.strIcon, IconRole);
    nodeItem->setData(true, MenuRowRole);
    nodeItem->setData(!node.vecChildren.isEmpty(), HasChildrenRole);
    for (const TabsInfo& child : node.vecChildren) {
        auto* item = new QStandardItem;
        item->setEditable(false);
        item->setToolTip(child.strText);
        item->setData(child.strText, NameRole);
        item->setData(true, LevelRole);
        item->setData(true, MenuRowRole);
        item->setData(child.strIcon, ChildIconRole);
        item->setData(QVariant::fromValue(child), TabsInfoRole);
        nodeItem->appendRow(item);
    }
    m_model.appendRow(nodeItem);
    // The height is one 36px row for the header plus one per child; for example, 3 children give
    // 144.
    setFixedHeight(kMenuRowHeight * node.vecChildren.size() + kMenuRowHeight);
    setContentsMargins(0, 0, 0, 0);
    // The list is expanded so the children show under the header without any user action.
    expandAll();
}

void ItemMenuList::setCurrentChildRow(int row)
{
    if (row == -1) {
        setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex child =
        m_model.index(0, 0).isValid() ? m_model.index(row, 0, m_model.index(0, 0)) : QModelIndex();
    if (child.isValid()) {
        setCurrentIndex(child);
    }
}

void ItemMenuList::onClicked(QModelIndex index, int)
{
    if (!index.isValid()) {
        return;
    }
    // The list is closed before emitting, so it is hidden when receivers act on the click.
    close();
    if (index.data(LevelRole).toBool()) {
        emit signalNodeClicked(index.data(TabsInfoRole).value<TabsInfo>());
    }
}

bool ItemMenuList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this &&
        (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::MouseButtonPress)) {
        close();
    }
    return CustomTreeView::eventFilter(watched, event);
}

} // namespace commontoolsfw
