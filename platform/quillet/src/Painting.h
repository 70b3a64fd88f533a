#pragma once
// Painting shared by the floating windows: the panel, and the icons of the states.
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "quillet/QuilletPaint.h"

namespace quillet {
namespace detail {

using quillet::PaintPanel;
using quillet::PaintShadow;

// The floating notices (message bar, notification): top-level tool windows of their parent that
// are placed in global coordinates and never take the focus from the page.
inline void MakeFloatingNotice(QWidget* w)
{
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_TranslucentBackground, true);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
}

inline QString StateIcon(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral(":/Quillet/icons/success.svg");
    case 1:
        return QStringLiteral(":/Quillet/icons/error.svg");
    case 2:
        return QStringLiteral(":/Quillet/icons/warning.svg");
    case 3:
        return QStringLiteral(":/Quillet/icons/question.svg");
    default:
        return QStringLiteral(":/Quillet/icons/info.svg");
    }
}

} // namespace detail
} // namespace quillet
