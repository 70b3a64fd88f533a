#pragma once
// Title-bar frame of frameless windows: dragging it moves its window, a double click maximises
// a resizable window or restores it. Subclasses may take the mouse handling over.
#include "quillet/CWidgetSizeFactory.h"
#include "quillet/CWindowDrag.h"
#include "quillet/QuilletExport.h"
#include <QFrame>

namespace quillet {

class QUILLET_API CFancyTitle : public QFrame, public CWidgetSizeFactory
{
    Q_OBJECT
public:
    explicit CFancyTitle(QWidget* parent = nullptr);
    ~CFancyTitle() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CWindowDrag m_drag;
};

} // namespace quillet

using quillet::CFancyTitle;
