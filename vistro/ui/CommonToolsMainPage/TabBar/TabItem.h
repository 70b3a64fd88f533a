#pragma once
// One tab of the top tab bar. The owning CTabScene lays the tabs out, copies its pixmaps and text
// colour into them and drives selected, dragOver and putFront; closeHover follows the pointer.
// GUI thread only.
#include <QColor>
#include <QGraphicsObject>
#include <QIcon>
#include <QPixmap>

namespace commontoolsfw {

class CTabScene;

class CTabItem : public QGraphicsObject
{
    Q_OBJECT
    friend class CTabScene;

public:
    CTabItem(const QIcon& icon, const QString& text, QGraphicsItem* parent = nullptr);
    ~CTabItem() override;

    // Repaints only on a change.
    void SetSelected(bool selected);
    // The indicator goes to the trailing edge in the reading direction.
    void SetDragOver(bool on);
    void SetClosable(bool closable);
    bool IsInCloseRect(const QPointF& scenePos) const;

    QString Text() const { return m_strText; }
    QIcon Icon() const { return m_icon; }
    QString Tips() const { return m_strTips; }
    bool IsSelected() const { return m_bSelected; }
    bool IsDragOver() const { return m_bDragOver; }
    bool IsPutFront() const { return m_bPutFront; }
    bool IsPinned() const { return m_bPinned; }
    bool IsClosable() const { return m_bClosable; }
    QRectF CloseRect() const { return m_rectClose; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void SignalItemSelected();
    void SignalCloseTabItem();
    void SignalDragDropItem(int iDragItemIndex, bool bPutFront);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // 0 horizontal, 1 vertical; an item outside a CTabScene counts as horizontal.
    int orientation() const;
    bool isLeftToRight() const { return m_iDirection == Qt::LeftToRight; }
    void paintVertical(QPainter* painter, const QRectF& bounds, const QPixmap& background);
    void paintHorizontal(QPainter* painter, const QRectF& bounds, const QPixmap& background);
    void paintCloseMarks(QPainter* painter);

    QString m_strText;
    QString m_strTips;
    QIcon m_icon;
    bool m_bSelected = false;
    bool m_bDragOver = false;
    bool m_bPutFront = false;
    bool m_bCloseHover = false;
    bool m_bPinned = false;
    QRectF m_rectClose;
    QPixmap m_pmSel;
    QPixmap m_pmUnSel;
    QPixmap m_pmClose;
    QPixmap m_pmCloseHover;
    bool m_bClosable = true;
    QPixmap m_pmTabLine;
    QColor m_colorText{"#7f7f7f"};
    int m_iDirection = Qt::LeftToRight;
};

} // namespace commontoolsfw
