/*
 * Passes the pixmaps and text colour that the style sheet sets on to the scene, and keeps a copy
 * of each for the property getters. The background, tab background and tab line pixmaps are turned
 * using the orientation the scene has when each property is written, so the scene's m_iOrientation
 * must be set before the style is applied. The scene rect follows the view's size, and with scroll
 * bars off the view shows exactly that rect.
 */
#include "TabView.h"

#include <QResizeEvent>

#include "TabScene.h"

namespace commontoolsfw {

// m_pScene stays null when the scene is not a CTabScene; every setter then only stores its value
// and forwards nothing.
CTabView::CTabView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), m_pScene(qobject_cast<CTabScene*>(scene))
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CTabView::~CTabView() = default;

bool CTabView::isVertical() const
{
    return m_pScene && m_pScene->m_iOrientation == 1;
}

// Null pixmaps and pixmaps for a horizontal bar pass through unchanged; otherwise the pixmap is
// rotated a quarter turn with the caller's transformation mode.
QPixmap CTabView::turned(const QPixmap& pixmap, Qt::TransformationMode mode) const
{
    if (!isVertical() || pixmap.isNull()) {
        return pixmap;
    }
    return pixmap.transformed(QTransform().rotate(90), mode);
}

void CTabView::passOn(int role, const QPixmap& pixmap)
{
    if (m_pScene) {
        m_pScene->SetPixmap(CTabScene::PixmapRole(role), pixmap);
    }
}

void CTabView::SetBackground(const QPixmap& pixmap)
{
    // The background is not forwarded: it is painted by the view itself as its background brush.
    m_pmBackground = turned(pixmap, Qt::FastTransformation);
    setBackgroundBrush(QBrush(m_pmBackground));
}

void CTabView::SetArrow(const QPixmap& pixmap)
{
    m_pmArrow = pixmap;
    passOn(CTabScene::PmArrow, pixmap);
}

void CTabView::SetSelArrowItem(const QPixmap& pixmap)
{
    m_pmSelArrowItem = pixmap;
    passOn(CTabScene::PmSelArrow, pixmap);
}

void CTabView::SetHoverArrowItem(const QPixmap& pixmap)
{
    m_pmHoverArrowItem = pixmap;
    passOn(CTabScene::PmHoverArrow, pixmap);
}

void CTabView::SetUnSelArrowItem(const QPixmap& pixmap)
{
    m_pmUnSelArrowItem = pixmap;
    passOn(CTabScene::PmUnSelArrow, pixmap);
}

void CTabView::SetSel(const QPixmap& pixmap)
{
    m_pmSel = turned(pixmap, Qt::SmoothTransformation);
    passOn(CTabScene::PmSel, m_pmSel);
}

void CTabView::SetUnSel(const QPixmap& pixmap)
{
    m_pmUnSel = turned(pixmap, Qt::SmoothTransformation);
    passOn(CTabScene::PmUnSel, m_pmUnSel);
}

void CTabView::SetClose(const QPixmap& pixmap)
{
    m_pmClose = pixmap;
    passOn(CTabScene::PmClose, pixmap);
}

void CTabView::SetCloseHover(const QPixmap& pixmap)
{
    m_pmCloseHover = pixmap;
    passOn(CTabScene::PmCloseHover, pixmap);
}

void CTabView::SetTabLine(const QPixmap& pixmap)
{
    m_pmTabLine = turned(pixmap, Qt::FastTransformation);
    passOn(CTabScene::PmTabLine, m_pmTabLine);
}

void CTabView::SetTabTextColor(const QColor& color)
{
    m_colorTabText = color;
    if (m_pScene) {
        m_pScene->SetTabTextColor(color);
    }
}

void CTabView::resizeEvent(QResizeEvent* event)
{
    if (scene()) {
        // The scene rect starts at the origin and has the widget's size, so scene coordinates are
        // widget pixels.
        scene()->setSceneRect(0, 0, event->size().width(), event->size().height());
    }
    QGraphicsView::resizeEvent(event);
}

} // namespace commontoolsfw
