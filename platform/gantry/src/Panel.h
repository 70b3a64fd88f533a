#pragma once
// Rounded panel over a soft shadow, drawn by the style so that the skin's sheet colours it.
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "quillet/QuilletPaint.h"

namespace gantry {
namespace detail {

inline void PaintShadowedPanel(QWidget* w, const QRect& panel, int spread)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing, true);
    quillet::PaintShadow(p, panel, 8, spread);
    // fallback when no style sheet colours the panel
    p.setBrush(w->palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(panel), 8, 8);
    QStyleOption opt;
    opt.initFrom(w);
    opt.rect = panel;
    w->style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, w);
}

} // namespace detail
} // namespace gantry
