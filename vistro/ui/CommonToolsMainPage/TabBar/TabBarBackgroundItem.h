#pragma once
// Invisible strip under the tabs that takes drops on the empty part of the bar. The scene keeps it
// 39 high and as wide as the scene. GUI thread only.
#include <QGraphicsObject>

namespace commontoolsfw {

class CTabScene;

class CTabBarBackgroundItem : public QGraphicsObject
{
    Q_OBJECT
public:
    CTabBarBackgroundItem(qreal width, qreal height, QGraphicsItem* parent = nullptr);
    ~CTabBarBackgroundItem() override;

    // The scene keeps the strip as wide as itself.
    void SetWidth(qreal width);

    QRectF boundingRect() const override;
    // Draws nothing.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void SignalDragEnter();
    void SignalDrop(int iDragItemIndex);

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    qreal m_dWidth;
    qreal m_dHeight;
};

} // namespace commontoolsfw
