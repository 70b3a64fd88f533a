#pragma once
// Base delegate of the navigation views: CustomTreeView hands it the hover and mouse events of its
// items, and a press answers with a delegate-chosen code (hitTest). Paints nothing itself.
#include <QStyledItemDelegate>

class QAbstractItemView;
class QHoverEvent;
class QMouseEvent;

namespace commontoolsfw {

struct ItemState
{
    bool hover = false;
    bool selected = false;
};

class StyledDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StyledDelegate(QObject* parent = nullptr);
    ~StyledDelegate() override;

    virtual ItemState itemState(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The code for a press at point inside the item; -1 here.
    virtual int hitTest(const QPoint& point, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

public slots:
    virtual void hoverEvent(QHoverEvent* event, QAbstractItemView* view, QStyleOptionViewItem option,
                            QModelIndex modelIndex);
    // -1, or hitTest when the press lies in the item's rectangle (edges included).
    virtual int mouseEvent(QMouseEvent* event, QAbstractItemView* view, QStyleOptionViewItem option,
                           QModelIndex modelIndex);
};

} // namespace commontoolsfw
