/*
 * Collects freehand strokes. A left press starts a stroke, each move while drawing adds a point
 * and repaints, and a release files the stroke. Paint draws the label, then every filed stroke and
 * the one in progress, in red. OnPreviewChanged clears the filed strokes.
 */
#include "CEditableLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace camwise {

const char* const CEditableLabel::kPenCursorPath = ":/Kestrel/Tree/Images/Public/Control/Tree/EditPen.png";

CEditableLabel::CEditableLabel(QWidget* parent) : CLabel(parent) {}

CEditableLabel::~CEditableLabel() = default;

void CEditableLabel::OnPreviewChanged()
{
    // Only filed strokes are cleared; a stroke still being drawn survives.
    m_listStrokes.clear();
    update();
}

void CEditableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPoint = event->pos();
        m_currentPoint = event->pos();
        m_bDrawing = true;
        // The press point opens the stroke, so a click without movement files a one-point stroke.
        m_currentStroke.append(event->pos());
    }
    QLabel::mousePressEvent(event);
}

void CEditableLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDrawing) {
        m_lastPoint = m_currentPoint;
        m_currentPoint = event->pos();
        m_currentStroke.append(event->pos());
        update();
    }
    QLabel::mouseMoveEvent(event);
}

void CEditableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDrawing = false;
    // A release with nothing collected, such as after a right press, files no empty stroke.
    if (!m_currentStroke.isEmpty()) {
        m_listStrokes.append(m_currentStroke);
        m_currentStroke.clear();
    }
    QLabel::mouseReleaseEvent(event);
}

void CEditableLabel::paintEvent(QPaintEvent* event)
{
    // The label's own content is painted first so the strokes lie over it.
    CLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(255, 0, 0, 255));
    for (const QPolygon& stroke : qAsConst(m_listStrokes)) {
        painter.drawPolyline(stroke);
    }
    painter.drawPolyline(m_currentStroke);
}

void CEditableLabel::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    const QPixmap pen(QString::fromLatin1(kPenCursorPath));
    // without the picture a pixmap cursor would be invalid; the arrow stays then
    if (!pen.isNull()) {
        // The hotspot sits 7 px from the left and 4 px above the bottom of the picture.
        setCursor(QCursor(pen, 7, pen.height() - 4));
    }
}

void CEditableLabel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Leaving always restores the arrow, whether or not the pen cursor was set.
    setCursor(Qt::ArrowCursor);
}

} // namespace camwise
