#pragma once
// The left navigation tree: one node per TabsInfoTree with its child entries. A click on a node's
// expand arrow toggles it; any other click raises signalNodeClicked with that row's TabsInfo (a
// node's own entry for the node). Keys do nothing. Each node also gets a popup list of its
// children, opened on hover only while the hover-popup switch is on (it is off).
#include <QStandardItemModel>
#include <map>

#include "CustomTreeView.h"
#include "PluginInterface.h"

namespace commontoolsfw {

class ItemDelegate;
class ItemMenuList;

class ConfigItemsTree : public CustomTreeView
{
    Q_OBJECT
public:
    explicit ConfigItemsTree(QWidget* parent = nullptr);
    ~ConfigItemsTree() override;

    // Appends a node with its children and builds its popup. A second node with the same id keeps
    // the first node's popup registered.
    void addItem(const TabsInfoTree& node);
    void selectFirstNode();
    void setCurrentPopupRow(int key, int row);
    // The popup registered under a node id; null when none.
    ItemMenuList* popup(int key) const;

signals:
    void signalNodeClicked(TabsInfo info);

public slots:
    void onHover(QModelIndex index, QPoint hoverPos);
    void onUpdateDisplayItems(std::map<int, bool> checkedStatusMap);
    void onViewClicked(QModelIndex index, int role);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ItemDelegate* m_pItemDelegate;
    QStandardItemModel* m_pModel;
    std::map<int, ItemMenuList*> m_mapPopups;
};

} // namespace commontoolsfw
