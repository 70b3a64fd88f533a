#pragma once
// Painting shared by the floating windows: a rounded panel over a soft shadow.
#include <QColor>
#include <QPainter>
#include <QRect>

#include "quillet/QuilletSkin.h"
#include "quillet/WindowShadow.h"

namespace quillet {

// A soft shadow of spread pixels around the panel, a little heavier below it; nothing where clear
// pixels would not show what lies beneath (WindowShadow.h).
inline void PaintShadow(QPainter& p, const QRect& panel, int radius, int spread)
{
    if (!WindowShadowsShown()) {
        return;
    }
    p.setPen(Qt::NoPen);
    for (int i = spread; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 2 + 5 * (spread - i) / spread));
        p.drawRoundedRect(QRectF(panel).adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
    }
}

// The shadow and the panel in the current skin's raised colour with its border.
inline void PaintPanel(QPainter& p, const QRect& panel, int radius, int spread)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintShadow(p, panel, radius, spread);
    p.setBrush(SkinColor(QStringLiteral("raised")));
    p.setPen(QPen(SkinColor(QStringLiteral("border")), 1));
    p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace quillet
