#pragma once
// Test seams of Quillet: redirected folders, and scripted answers for every modal dialog so that
// no test blocks on one.
#include "quillet/QuilletExport.h"
#include <QList>
#include <QString>

#include <functional>

#include "keelson/TestControl.h"
#include "quillet/ModalKind.h"

class QWidget;

namespace quillet {

// An empty text restores the default.
QUILLET_API void SetTargetPathForTest(const QString& programFolder);
QUILLET_API void SetDataPathForTest(const QString& dataFolder);

// Runs the time-out check of every notification card and message bar now, as their tick would. Their
// deadlines are on keelson::TimeUtil: a test advances the virtual clock and calls this, so no real
// time passes.
QUILLET_API void CheckDialogTimeOutsForTest();

// While a ModalScript lives, exec of those dialogs returns at once: with the next scripted answer
// of its kind, else with 0 (and, for the choosers, no path). Each exec is journalled.
class QUILLET_API ModalScript
{
public:
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    void answer(ModalKind kind, int result);
    // The chooser's answer: an empty path is a cancel.
    void choosePath(const QString& path);
    // Called with the dialog right before exec returns, e.g. to look at its content.
    void onShown(std::function<void(QWidget*)> inspect);

    QList<ShownModal> shown() const;
};

} // namespace quillet
