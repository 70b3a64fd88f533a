#pragma once
// The overflow arrow of a vertical tab bar: a click opens the scene's menu of all tabs. The release
// rules keep the click that closes an open menu from opening it again. GUI thread only.
#include <QGraphicsObject>
#include <QPixmap>

namespace commontoolsfw {

class CTabScene;

class CArrowItem : public QGraphicsObject
{
    Q_OBJECT
    friend class CTabScene;

public:
    explicit CArrowItem(QGraphicsItem* parent = nullptr);
    ~CArrowItem() override;

    // The scene calls it when an entry of the overflow menu is chosen.
    void ClearMenuShown();

    bool IsPressed() const { return m_bPressed; }
    bool IsMenuShown() const { return m_bMenuShown; }
    bool IsMenuHidden() const { return m_bMenuHidden; }
    bool IsHovered() const { return m_bHovered; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    // Connected to the overflow menu's aboutToHide.
    void OnMenuHide();

signals:
    void SignalArrowClicked();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool m_bPressed = false;
    // Pressed look; nothing sets it, so the selected-arrow pixmap never shows.
    bool m_bPressedLook = false;
    bool m_bMenuShown = false;
    bool m_bMenuHidden = false;
    bool m_bHovered = false;
    QPixmap m_pmArrow;
    QPixmap m_pmSelArrowItem;
    QPixmap m_pmHoverArrowItem;
    QPixmap m_pmUnSelArrowItem;
};

} // namespace commontoolsfw
