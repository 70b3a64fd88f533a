#pragma once
// The uninstaller from its style to its exit code: the running-client and installed checks, the
// confirmation, then the window until it closes.
class QApplication;

namespace appinstaller {

// The exit code of an uninstall whose steps could not remove everything.
constexpr int kExitUninstallFailed = 1;

// -1 when the client runs, the product is not installed or the user declines; otherwise the event
// loop's result, or kExitUninstallFailed when the steps reported a failure. The window is gone, and
// with it the worker thread, when this returns.
int RunUninstaller(QApplication& app);

// Gives Quillet's message boxes (warning, confirmation, the cancel question) their titles and
// buttons in the language of the installed translators. RunUninstaller does it first.
void TranslateDialogTexts();

} // namespace appinstaller
