#pragma once
// Small helpers for windows, resources and style sheets.
#include "quillet/QuilletExport.h"
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace quillet {

// The top-level window that contains the widget; fallback when the widget is null.
QUILLET_API QWidget* GetIndependentWindow(QWidget* widget, QWidget* fallback = nullptr);
// The window an object belongs to: a widget's window, a graphics item's first view's window, or
// the window of the nearest widget among its parents; null when there is none.
QUILLET_API QWidget* GetParentWindow(QObject* object);
// Moves a window of its own over the middle of its owner's window: without a window manager nothing
// else places it (it would open at the screen's corner). With onOwnersScreen it is kept wholly on the
// owner's screen, even when the owner stands partly off it.
QUILLET_API void CentreOverWindow(QWidget* window, const QWidget* owner, bool onOwnersScreen);

// Registers an external resource file (.rcc) and hands back the style sheet to apply: the current
// skin's sheet followed by every "*.qss" under ":/qss/" (name order), marks filled in. Returns
// whether the resource file was registered; the style sheet is filled in either way.
[[nodiscard]] QUILLET_API bool InitResource(const QString& rccPath, QString& styleSheet, bool scaleToScreen);
// Fills the @mark@ colour placeholders of a style sheet from the current skin (unknown marks stay).
// With scaleToScreen, pixel sizes ("12px") are scaled to the primary screen's logical DPI.
QUILLET_API QString TransStyleSheetMark(const QString& styleSheet, bool scaleToScreen);

class QUILLET_API CFile
{
public:
    // The texts of the named files in the folder, in the given order, joined by newlines. Files that
    // cannot be read are skipped; names that leave the folder are refused.
    static QString ReadAll(const QStringList& fileNames, const QString& folder);
};

} // namespace quillet

using quillet::CFile;
using quillet::GetIndependentWindow;
using quillet::GetParentWindow;
using quillet::InitResource;
using quillet::TransStyleSheetMark;
