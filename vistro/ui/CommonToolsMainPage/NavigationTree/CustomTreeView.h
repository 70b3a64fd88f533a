#pragma once
// Tree view that hands hover and mouse events of its items to its StyledDelegate and reports a left
// click with the code the delegate chose for the press (see StyledDelegate::mouseEvent).
#include <QModelIndex>
#include <QStandardItemModel>

#include "StyledDelegate.h"
#include "quillet/CTreeView.h"

namespace commontoolsfw {

class CustomTreeView : public quillet::CTreeView
{
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget* parent = nullptr);
    ~CustomTreeView() override;

signals:
    void signalClicked(QModelIndex iIndex, int role);
    void signalClicked(QModelIndex iIndex);
    void signalDoubleClicked(QModelIndex iIndex);
    void signalHover(QModelIndex iIndex, QPoint point);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QStyleOptionViewItem optionFor(const QModelIndex& index) const;

    // Used until a derived view attaches its own delegate and model.
    StyledDelegate m_delegate;
    QStandardItemModel m_model;
};

} // namespace commontoolsfw
