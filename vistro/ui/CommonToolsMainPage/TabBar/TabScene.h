#pragma once
// The top tab bar's scene: tab items laid out horizontally or vertically, the current tab, a menu of
// all tabs (reached by the overflow arrow in a vertical bar), pinned tabs at the front, reordering
// by dragging along the bar, dragging a tab out and dropping tabs in.
//
// The owner sets m_bMovable, m_iOrientation and m_iTabKind before adding tabs. Pixmaps and the text
// colour come from CTabView's properties. Items are owned by the scene; the overflow menu has no
// parent and is deleted by the destructor. GUI thread only.
#include <QColor>
#include <QGraphicsScene>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QVariant>
#include <memory>

namespace quillet {
class CMenu;
}

namespace commontoolsfw {

class CArrowItem;
class CTabBarBackgroundItem;
class CTabItem;

class CTabScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum PixmapRole
    {
        PmArrow,
        PmSelArrow,
        PmHoverArrow,
        PmUnSelArrow,
        PmSel,
        PmUnSel,
        PmClose,
        PmCloseHover,
        PmTabLine,
    };

    // bDragOut: a tab may be dragged out of the bar (also needs m_bMovable).
    CTabScene(QObject* parent, bool bDragOut);
    ~CTabScene() override;

    int AddTab(const QIcon& icon, const QString& text);
    int AddTab(const QString& text);
    int InsertTab(int index, const QIcon& icon, const QString& text);
    int InsertTab(int index, const QString& text);
    // The common insertion: returns the new tab's index, or -1 for an unknown tab kind. The current
    // index keeps its number, so it names whichever tab now sits there.
    int InsertTabItem(int index, const QIcon& icon, const QString& text, const QVariant& data, bool pinned);
    void RemoveTab(int index);
    void SetCurrentIndex(int index);
    void ShowTab(int index);
    void Relayout();

    int Count() const { return m_listTabs.size(); }
    bool IsValidIndex(int index) const { return index >= 0 && index < m_listTabs.size(); }
    int CurrentIndex() const { return m_iCurrentIndex; }
    int ShownCount() const { return m_iShownCount; }
    int PinnedCount() const { return m_iPinnedCount; }
    CTabItem* TabItem(int index) const { return IsValidIndex(index) ? m_listTabs.at(index) : nullptr; }
    CArrowItem* ArrowItem() const { return m_pArrow; }
    CTabBarBackgroundItem* BackgroundItem() const { return m_pBackground; }
    quillet::CMenu* OverflowMenu() const { return m_pMenu.get(); }

    QVariant TabData(int index) const;
    void SetTabData(int index, const QVariant& data);
    QString TabText(int index) const;
    QIcon TabIcon(int index) const;
    QString TabTips(int index) const;
    void SetTabTips(int index, const QString& tips);
    void SetTabClosable(int index, bool closable);
    void SetTabPinned(int index, bool pinned);
    // The width the tabs need in a horizontal bar.
    int TabsWidth() const;

    CTabItem* DragItem() const { return m_pDropTab; }
    QVariant DragData() const { return m_varDragData; }

    // From the view's properties.
    void SetPixmap(PixmapRole role, const QPixmap& pixmap);
    void SetTabTextColor(const QColor& color);

    bool m_bMovable = true;
    int m_iOrientation = 0; // 0 horizontal, 1 vertical
    int m_iTabKind = 0;     // 0 icon and text, 1 icon only, 2 text only

signals:
    void SignalCurrentChanged(int iIndex);
    void SignalTabDuplicateSelected(int iIndex);
    void SignalBeginDrag(int iIndex);
    void SignalDragLeaveTabBar();
    void SignalDragOutTabBar();
    void SignalTabAboutToClose(int iIndex);
    void SignalTabMoved(int iFrom, int iTo);
    void SignalTabDragAdded(int iIndex);

public slots:
    void OnItemSelected();
    void OnTabItemClosed();
    void OnDragDropItem(int iDragItemIndex, bool bPutFront);
    void OnDragEnterHideItem();
    void OnDropAtHideItem();
    void OnArrowClicked();
    void OnMenuItemClicked();
    void OnSceneRectChanged(const QRectF& rectScene);

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    void layoutByOrientation();
    void LayoutHorizontal();
    void LayoutVertical();
    void addMenuEntry(int index);
    // Moves tab from to position to in the list and reports it; the caller relayouts.
    void moveTab(int from, int to);
    // A hidden tab chosen from the menu moves to the front of the unpinned tabs and becomes current.
    void bringHiddenTabForward(int index);
    int indexOfSender() const;
    CTabItem* lastShownTab() const;
    // Along the bar: x in a horizontal bar, y in a vertical one.
    qreal along(const QPointF& point) const { return m_iOrientation == 1 ? point.y() : point.x(); }
    qreal extent(const CTabItem* tab) const;
    void MoveCurrentBy(int delta);
    int NeighbourIndex(bool towardsFront) const;
    void startDragOut(QGraphicsSceneMouseEvent* event);
    void AddDroppedTab();
    bool IsDroppedTabDuplicate() const;

    QRectF m_rectScene;
    QList<CTabItem*> m_listTabs;
    QList<int> m_listDisplayOrder;
    CTabItem* m_pDropTab = nullptr;
    int m_iCurrentIndex = -1;
    int m_iShownCount = -1;
    int m_iPinnedCount = 0;
    bool m_bDraggingOut = false;
    bool m_bPressed = false;
    bool m_bMoving = false;
    bool m_bDropDone = false;
    CTabBarBackgroundItem* m_pBackground = nullptr;
    CArrowItem* m_pArrow = nullptr;
    std::unique_ptr<quillet::CMenu> m_pMenu; // a popup: no parent owns it
    QVariant m_varDragData;
    QPixmap m_pmArrow;
    QPixmap m_pmSelArrowItem;
    QPixmap m_pmHoverArrowItem;
    QPixmap m_pmUnSelArrowItem;
    QPixmap m_pmSel;
    QPixmap m_pmUnSel;
    QPixmap m_pmClose;
    QPixmap m_pmCloseHover;
    QPixmap m_pmTabLine;
    QColor m_colorTabText;
    bool m_bDragOut;
};

} // namespace commontoolsfw
