#pragma once
// The view of the top tab bar. Its pixmaps and tab text colour are Qt properties, so that the
// window's style sheet sets them ("qproperty-m_pmSel: url(...)"); each is passed on to the scene.
// The view does not own the scene. GUI thread only.
#include <QColor>
#include <QGraphicsView>
#include <QPixmap>
#include <QPointer>

namespace commontoolsfw {

class CTabScene;

class CTabView : public QGraphicsView
{
    Q_OBJECT
    Q_PROPERTY(QPixmap m_pmBackground READ GetBackground WRITE SetBackground)
    Q_PROPERTY(QPixmap m_pmArrow READ GetArrow WRITE SetArrow)
    Q_PROPERTY(QPixmap m_pmSelArrowItem READ GetSelArrowItem WRITE SetSelArrowItem)
    Q_PROPERTY(QPixmap m_pmHoverArrowItem READ GetHoverArrowItem WRITE SetHoverArrowItem)
    Q_PROPERTY(QPixmap m_pmUnSelArrowItem READ GetUnSelArrowItem WRITE SetUnSelArrowItem)
    Q_PROPERTY(QPixmap m_pmSel READ GetSel WRITE SetSel)
    Q_PROPERTY(QPixmap m_pmUnSel READ GetUnSel WRITE SetUnSel)
    Q_PROPERTY(QPixmap m_pmClose READ GetClose WRITE SetClose)
    Q_PROPERTY(QPixmap m_pmCloseHover READ GetCloseHover WRITE SetCloseHover)
    Q_PROPERTY(QPixmap m_pmTabLine READ GetTabLine WRITE SetTabLine)
    Q_PROPERTY(QColor m_colorTabText READ GetTabTextColor WRITE SetTabTextColor)

public:
    CTabView(QGraphicsScene* scene, QWidget* parent = nullptr);
    ~CTabView() override;

    QPixmap GetBackground() const { return m_pmBackground; }
    QPixmap GetArrow() const { return m_pmArrow; }
    QPixmap GetSelArrowItem() const { return m_pmSelArrowItem; }
    QPixmap GetHoverArrowItem() const { return m_pmHoverArrowItem; }
    QPixmap GetUnSelArrowItem() const { return m_pmUnSelArrowItem; }
    QPixmap GetSel() const { return m_pmSel; }
    QPixmap GetUnSel() const { return m_pmUnSel; }
    QPixmap GetClose() const { return m_pmClose; }
    QPixmap GetCloseHover() const { return m_pmCloseHover; }
    QPixmap GetTabLine() const { return m_pmTabLine; }
    QColor GetTabTextColor() const { return m_colorTabText; }

    // Background, tab backgrounds and tab line are turned by 90 degrees in a vertical bar.
    void SetBackground(const QPixmap& pixmap);
    void SetArrow(const QPixmap& pixmap);
    void SetSelArrowItem(const QPixmap& pixmap);
    void SetHoverArrowItem(const QPixmap& pixmap);
    void SetUnSelArrowItem(const QPixmap& pixmap);
    void SetSel(const QPixmap& pixmap);
    void SetUnSel(const QPixmap& pixmap);
    void SetClose(const QPixmap& pixmap);
    void SetCloseHover(const QPixmap& pixmap);
    void SetTabLine(const QPixmap& pixmap);
    void SetTabTextColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isVertical() const;
    QPixmap turned(const QPixmap& pixmap, Qt::TransformationMode mode) const;
    void passOn(int role, const QPixmap& pixmap);

    // The owner may delete the scene before the view.
    QPointer<CTabScene> m_pScene;
    QPixmap m_pmBackground;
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
};

} // namespace commontoolsfw
