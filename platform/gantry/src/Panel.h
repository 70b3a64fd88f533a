#pragma once
// Rounded panel over a soft shadow, drawn by the style so that the skin's sheet colours it.
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace gantry {
namespace detail {

inline void PaintShadowedPanel(QWidget* w, const QRect& panel, int spread)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (int i = spread; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 2 + 5 * (spread - i) / spread));
        p.drawRoundedRect(QRectF(panel).adjusted(-i, -i + 1, i, i + 1), 8 + i, 8 + i);
    }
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
