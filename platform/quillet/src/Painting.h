#pragma once
// Painting shared by the floating windows: a rounded panel over a soft shadow.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "quillet/QuilletSkin.h"

namespace quillet {
namespace detail {

inline void PaintShadow(QPainter& p, const QRect& panel, int radius, int spread)
{
    p.setPen(Qt::NoPen);
    for (int i = spread; i > 0; --i) {
        QColor c(0, 0, 0, 2 + 5 * (spread - i) / spread);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(panel).adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
    }
}

inline void PaintPanel(QPainter& p, const QRect& panel, int radius, int spread)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintShadow(p, panel, radius, spread);
    p.setBrush(SkinColor(QStringLiteral("raised")));
    p.setPen(QPen(SkinColor(QStringLiteral("border")), 1));
    p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

inline QString StateIcon(int state)
{
    switch (state) {
    case 0: return QStringLiteral(":/Quillet/icons/success.svg");
    case 1: return QStringLiteral(":/Quillet/icons/error.svg");
    case 2: return QStringLiteral(":/Quillet/icons/warning.svg");
    case 3: return QStringLiteral(":/Quillet/icons/question.svg");
    default: return QStringLiteral(":/Quillet/icons/info.svg");
    }
}

} // namespace detail
} // namespace quillet
