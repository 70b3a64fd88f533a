#pragma once
// Painting shared by the floating windows: the panel, and the icons of the states.
#include <QPainterPath>
#include <QString>

#include "quillet/QuilletPaint.h"

namespace quillet {
namespace detail {

using quillet::PaintPanel;
using quillet::PaintShadow;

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
