#pragma once
// A label on which the user draws red freehand strokes with the left mouse button; a pen cursor
// shows while the pointer is over it. The strokes stay until OnPreviewChanged.
#include <QList>
#include <QPoint>
#include <QPolygon>

#include "CLabel.h"

namespace camwise {

class CEditableLabel : public CLabel
{
    Q_OBJECT
public:
    explicit CEditableLabel(QWidget* parent = nullptr);
    ~CEditableLabel() override;

    QList<QPolygon> strokes() const { return m_listStrokes; }
    QPolygon currentStroke() const { return m_currentStroke; }

    static const char* const kPenCursorPath;

public slots:
    void OnPreviewChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bDrawing = false;
    QPoint m_lastPoint;
    QPoint m_currentPoint;
    QPolygon m_currentStroke;
    QList<QPolygon> m_listStrokes;
};

} // namespace camwise
