#pragma once
// Window base without a window-system frame; pressing on its background and dragging moves it.
#include "gantry/GantryExport.h"
#include <QWidget>

#include "quillet/CWindowDrag.h"

namespace gantry {

class GANTRY_API FrameLessWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FrameLessWidget(QWidget* parent = nullptr);
    ~FrameLessWidget() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    quillet::CWindowDrag m_drag;
};

} // namespace gantry

using gantry::FrameLessWidget;
