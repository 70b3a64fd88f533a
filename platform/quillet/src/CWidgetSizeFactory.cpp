/*
 * Maximises and restores windows by hand and keeps the state in dynamic properties on the window
 * itself. ShowMaximized records the normal geometry and a maximised flag, then fits the window to
 * its screen's available area. ShowNormal reads that geometry back, optionally resized about its
 * centre, and clears the flag. IsMaximized accepts either Qt's own state or the flag.
 */
#include "quillet/CWidgetSizeFactory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quillet {

namespace {
const char* const kMaximized = "quilletMaximized";
const char* const kNormalGeometry = "quilletNormalGeometry";

QRect availableArea(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // An empty rect means no screen was found, and ShowMaximized then falls back to showMaximized.
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

bool CWidgetSizeFactory::IsFullScreen(const QWidget* window)
{
    return window && window->isFullScreen();
}

bool CWidgetSizeFactory::IsMaximized(const QWidget* window)
{
    return window && (window->isMaximized() || window->property(kMaximized).toBool());
}

void CWidgetSizeFactory::ShowMaximized(QWidget* window)
{
    if (!window || IsMaximized(window)) {
        return;
    }
    const QRect area = availableArea(window);
    // The geometry is saved before it changes, so ShowNormal can go back to it.
    window->setProperty(kNormalGeometry, window->geometry());
    window->setProperty(kMaximized, true);
    if (area.isValid()) {
        // frameless windows are fitted by hand: window managers treat them unevenly
        window->setGeometry(area);
    } else {
        window->showMaximized();
    }
    window->show();
}

void CWidgetSizeFactory::ShowNormal(QWidget* window, const QSize& size)
{
    if (!window) {
        return;
    }
    // A real full-screen or maximised state is left first; otherwise the setGeometry below would
    // not take effect.
    if (window->isFullScreen() || window->isMaximized()) {
        window->showNormal();
    }
    QRect normal = window->property(kNormalGeometry).toRect();
    window->setProperty(kMaximized, false);
    // Without a saved geometry, the current one is used.
    if (!normal.isValid()) {
        normal = window->geometry();
    }
    // The saved rect keeps its centre. A 400x300 rect centred at (299, 249) given the size 200x100
    // stays centred at (299, 249).
    if (size.isValid()) {
        const QPoint centre = normal.center();
        normal.setSize(size);
        normal.moveCenter(centre);
    }
    window->setGeometry(normal);
    window->show();
}

} // namespace quillet
