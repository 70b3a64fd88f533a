#pragma once
// Tool tip in the suite's look (Qt's tool tip, styled by the skin).
#include "quillet/QuilletExport.h"
#include <QPoint>
#include <QString>

class QWidget;

namespace quillet {

class QUILLET_API CToolTip
{
public:
    // An empty text hides the tip.
    static void showText(const QPoint& globalPos, const QString& text, QWidget* widget = nullptr);
    static void hideText();
    static QString text();
};

} // namespace quillet

using quillet::CToolTip;
