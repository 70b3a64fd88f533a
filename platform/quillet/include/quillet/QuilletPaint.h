#pragma once
// Painting shared by the floating windows: a rounded panel over a soft shadow.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include "quillet/QuilletSkin.h"
#include "quillet/WindowShadow.h"

namespace quillet {

// A window cut to its outline (no compositor, WindowShadow.h) shows its clear pixels black: the
// softened edge of a rounded panel would leave dark specks at the corners. Painted first, this lays
// the rim colour over everything the cut keeps, so the edge blends into the rim and stays opaque.
// Does nothing for a window that is not cut, or a painter on anything but a top-level window.
inline void PaintCutUnderlay(QPainter& p, const QColor& rim)
{
    auto* window = dynamic_cast<QWidget*>(p.device());
    if (!window || !window->isWindow() || WindowShadowsShown()) {
        return;
    }
    const QRegion cut = window->mask();
    if (cut.isEmpty()) {
        return;
    }
    p.save();
    p.setClipRegion(cut, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.fillRect(window->rect(), rim);
    p.restore();
}

// A soft shadow of spread pixels around the panel, a little heavier below it; nothing where clear
// pixels would not show what lies beneath (WindowShadow.h): there the panel of a cut window gets the
// skin's border colour under it instead, so its softened edge stays opaque.
inline void PaintShadow(QPainter& p, const QRect& panel, int radius, int spread)
{
    if (!WindowShadowsShown()) {
        PaintCutUnderlay(p, SkinColor(QStringLiteral("border")));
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
