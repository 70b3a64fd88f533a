/*
 * Decides whether window shadows are shown on the current platform and, when they are not, masks a
 * window to an outline. FitTranslucentWindow attaches one ShadowFitter child to the window. That
 * fitter watches the window's show, resize and move events and applies the choice again each time.
 * When WindowShadowsShown is true the mask is cleared; otherwise the mask is built from the
 * outline callback at the window's current size. FitShadowedWindow supplies a rounded-rectangle
 * outline inset by the shadow spread.
 */
#include "quillet/WindowShadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QX11Info>

namespace quillet {

namespace {

const char* const kFitterName = "quilletShadowFitter";

// Masks its window on every show, resize and move (an outline may point at something outside the
// window), as the decision of that moment says.
class ShadowFitter : public QObject
{
public:
    ShadowFitter(QWidget* window, std::function<QPainterPath(const QSize&)> outline)
        : QObject(window), m_pWindow(window), m_outline(std::move(outline))
    {
        setObjectName(QLatin1String(kFitterName));
        window->installEventFilter(this);
    }

    void fit()
    {
        if (WindowShadowsShown()) {
            m_pWindow->clearMask();
            return;
        }
        // The outline is flattened into an integer polygon for the mask, so curved corners become
        // straight segments at whole pixels.
        m_pWindow->setMask(QRegion(m_outline(m_pWindow->size()).toFillPolygon().toPolygon()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pWindow && (event->type() == QEvent::Show || event->type() == QEvent::Resize ||
                                     event->type() == QEvent::Move)) {
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_pWindow;
    std::function<QPainterPath(const QSize&)> m_outline;
};

} // namespace

bool ShadowsWanted(const QString& platform, bool compositorRunning)
{
    // On xcb, shadows depend only on a running compositor; the listed platforms never get them,
    // and every other platform always does.
    if (platform == QLatin1String("xcb")) {
        return compositorRunning;
    }
    static const QStringList plain{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                   QStringLiteral("linuxfb"),   QStringLiteral("vnc"),
                                   QStringLiteral("eglfs"),     QStringLiteral("vkkhrdisplay")};
    return !plain.contains(platform);
}

bool WindowShadowsShown()
{
    const QString platform = QGuiApplication::platformName();
    const bool x11 = platform == QLatin1String("xcb");
    // The compositor query runs only on xcb; elsewhere false is passed and ShadowsWanted ignores
    // it.
    return ShadowsWanted(platform, x11 && QX11Info::isCompositingManagerRunning());
}

void FitTranslucentWindow(QWidget* window, std::function<QPainterPath(const QSize&)> outline)
{
    if (!window) {
        return;
    }
    // One fitter a window: a second call replaces the outline.
    delete window->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly);
    auto* fitter = new ShadowFitter(window, std::move(outline));
    // Fitted at once so the mask matches the window before any later event arrives.
    fitter->fit();
}

void FitShadowedWindow(QWidget* window, int spread, int radius)
{
    FitTranslucentWindow(window, [spread, radius](const QSize& size) {
        QPainterPath panel;
        // Inset by spread on every side: a 300 x 200 window with spread 10 gets a 280 x 180 panel
        // at (10, 10).
        panel.addRoundedRect(QRectF(QRect(QPoint(0, 0), size).adjusted(spread, spread, -spread, -spread)),
                             radius, radius);
        return panel;
    });
}

} // namespace quillet
