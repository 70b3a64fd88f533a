#pragma once
// Window base: a frameless translucent window that draws a rounded panel over a soft shadow. The
// shadow lives in the widget's contents margins, so a layout set on it stays inside the panel.
// The panel is styled by the application style sheet (selector gantry--ShadowWidget).
#include "gantry/GantryExport.h"
#include <QWidget>

namespace gantry {

class GANTRY_API ShadowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowWidget(QWidget* parent = nullptr);
    ~ShadowWidget() override;

    static const int kShadowWidth = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace gantry

using gantry::ShadowWidget;
