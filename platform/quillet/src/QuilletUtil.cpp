/*
 * Provides helpers for top-level windows and style sheets. It centres a window over its owner
 * within the screen, and finds the window that holds a widget or a graphics object. It fills skin
 * marks into style sheets and can scale their px sizes to the screen's logical DPI. InitResource
 * registers a resource file, then builds one sheet from the skin sheet and every .qss file under
 * :/qss/. CFile::ReadAll accepts only bare file names.
 */
#include "quillet/QuilletUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QResource>
#include <QScreen>
#include <QWidget>

#include "keelson/Log.h"
#include "quillet/QuilletSkin.h"

namespace quillet {

namespace detail {
// This is defined in QuilletSkin.cpp; the same fill step is reused here for caller sheets.
QString FillMarks(const QString& sheet, int skin);
}

QWidget* GetIndependentWindow(QWidget* widget, QWidget* fallback)
{
    return widget ? widget->window() : fallback;
}

void CentreOverWindow(QWidget* window, const QWidget* owner, bool onOwnersScreen)
{
    if (!window || !owner) {
        return;
    }
    // For a 400x300 window over an owner centred at (960, 540), the top-left becomes about (760,
    // 390) before clamping.
    QRect place(QPoint(0, 0), window->frameGeometry().size());
    place.moveCenter(owner->frameGeometry().center());
    const QScreen* screen = onOwnersScreen ? owner->screen() : nullptr;
    if (screen) {
        const QRect room = screen->availableGeometry();
        place.moveLeft(
            qBound(room.left(), place.left(), qMax(room.left(), room.right() - place.width() + 1)));
        place.moveTop(qBound(room.top(), place.top(), qMax(room.top(), room.bottom() - place.height() + 1)));
    }
    window->move(place.topLeft());
}

QWidget* GetParentWindow(QObject* object)
{
    // The walk goes up the object parents until it reaches a widget, or a graphics object whose
    // scene has at least one view.
    for (QObject* o = object; o; o = o->parent()) {
        if (o->isWidgetType()) {
            return static_cast<QWidget*>(o)->window();
        }
        if (auto* item = qobject_cast<QGraphicsObject*>(o)) {
            if (item->scene() && !item->scene()->views().isEmpty()) {
                // A scene shown in several views resolves to the first view's window.
                return item->scene()->views().first()->window();
            }
        }
    }
    return nullptr;
}

QString TransStyleSheetMark(const QString& styleSheet, bool scaleToScreen)
{
    QString out = detail::FillMarks(styleSheet, CurrentSkin());
    if (!scaleToScreen) {
        return out;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At 144 logical DPI the factor is 1.5, so "12px" becomes "18px".
    const qreal factor = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    // No scaling is done when the factor is close to 1 or not positive.
    if (qFuzzyCompare(factor, 1.0) || factor <= 0) {
        return out;
    }
    static const QRegularExpression px(QStringLiteral("(-?\\d+)px"));
    QString scaled;
    int last = 0;
    auto it = px.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The text between matches is copied unchanged.
        scaled += out.midRef(last, m.capturedStart() - last);
        scaled += QString::number(qRound(m.captured(1).toInt() * factor)) + QLatin1String("px");
        last = m.capturedEnd();
    }
    scaled += out.midRef(last);
    return scaled;
}

bool InitResource(const QString& rccPath, QString& styleSheet, bool scaleToScreen)
{
    // A failed registration is logged, but the sheet is still built from whatever resources are
    // already present.
    const bool registered = QResource::registerResource(rccPath);
    if (!registered) {
        KLOG_WARN("InitResource: cannot register %s", rccPath.toUtf8().constData());
    }
    QString sheet = SkinStyleSheet(CurrentSkin());
    const QDir qss(QStringLiteral(":/qss/"));
    // Files are sorted by name so they are appended in a stable order after the skin sheet.
    const QStringList names = qss.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
    if (!names.isEmpty()) {
        sheet += QLatin1Char('\n') + CFile::ReadAll(names, qss.path());
    }
    // Marks are filled and sizes scaled once, over the combined sheet.
    styleSheet = TransStyleSheetMark(sheet, scaleToScreen);
    return registered;
}

QString CFile::ReadAll(const QStringList& fileNames, const QString& folder)
{
    QStringList parts;
    const QDir dir(folder);
    for (const QString& name : fileNames) {
        // bare names only: a list from outside must not reach files beside the folder
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name == QLatin1String("..")) {
            KLOG_WARN("CFile::ReadAll: refused name %s", name.toUtf8().constData());
            continue;
        }
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            // Files that cannot be opened are skipped without a log entry.
            continue;
        }
        parts << QString::fromUtf8(file.readAll());
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace quillet
