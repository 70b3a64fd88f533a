#pragma once
// Tool tip of the shared GUI: the same tip as Quillet's, under the names the sign-in pages call.
#include <QPoint>
#include <QString>

class QWidget;

namespace gantry {

class CToolTip
{
public:
    // An empty text hides the tip.
    static void ShowText(const QPoint& globalPos, const QString& text, QWidget* widget = nullptr);
    static void HideText();
};

} // namespace gantry
