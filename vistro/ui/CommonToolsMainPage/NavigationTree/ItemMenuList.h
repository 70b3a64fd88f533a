#pragma once
// Frameless popup list of one navigation node and its children. Choosing a child raises
// signalNodeClicked with its TabsInfo; any click, a press on the list or losing activation closes it.
#include <QStandardItemModel>

#include "CustomTreeView.h"
#include "ItemDelegate.h"
#include "PluginInterface.h"

namespace commontoolsfw {

class ItemMenuList : public CustomTreeView
{
    Q_OBJECT
public:
    explicit ItemMenuList(QWidget* parent = nullptr);
    ~ItemMenuList() override;

    void setNode(const TabsInfoTree& node);
    // -1 clears the current row; otherwise child row of the node becomes current when it exists.
    void setCurrentChildRow(int row);

signals:
    void signalNodeClicked(TabsInfo info);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onClicked(QModelIndex index, int role);

    ItemDelegate m_delegate;
    QStandardItemModel m_model;
};

} // namespace commontoolsfw
