#pragma once
// Maximise and restore frameless windows. The window is fitted to the available area of its
// screen (the task bar stays visible) and the normal geometry is kept for the restore.
#include "quillet/QuilletExport.h"
#include <QSize>

class QWidget;

namespace quillet {

class QUILLET_API CWidgetSizeFactory
{
public:
    virtual ~CWidgetSizeFactory() = default;

    [[nodiscard]] static bool IsFullScreen(const QWidget* window);
    [[nodiscard]] static bool IsMaximized(const QWidget* window);
    static void ShowMaximized(QWidget* window);
    // Back to the geometry from before maximising; a valid size resizes the window to it, centred
    // on the old rectangle.
    static void ShowNormal(QWidget* window, const QSize& size = QSize());
};

} // namespace quillet

using quillet::CWidgetSizeFactory;
