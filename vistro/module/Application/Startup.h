#pragma once
// The steps of main between the checks and the event loop: the sign-in gate, the main page's first
// geometry and the default storage folder. GUI thread only.
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace commontoolsfw {

// Folder below the program folder holding the sign-on program, and its file name there.
extern const char* const kSingleSignOnProgram; // "QorSSO/QorSSO"

// The sign-in gate for the current user configuration of Basalt's UserManager. A single-sign-on user
// passes when the sign-on program exits with 1; a local user passes by a valid auto-login token or
// by an accepted sign-in dialog. Any other user type is treated as local, so that an unknown or
// missing type never opens the program unsigned. Blocks until the gate is decided.
[[nodiscard]] bool passSignInGate();

// Runs <program folder>/QorSSO/QorSSO with the language number as its only argument and waits for
// it. True only on exit code 1; a program that is missing, cannot start or crashes refuses.
[[nodiscard]] bool runSingleSignOn(int language);

// The main page's first geometry on a primary screen whose available area has the given size.
struct InitialGeometry
{
    QSize minimumSize; // empty: the page keeps its own minimum
    QSize size;
    QPoint pos;
};
InitialGeometry initialGeometry(const QSize& available);
// Applies initialGeometry of the primary screen's available area.
void applyInitialGeometry(QWidget* page);

// Writes <program folder>/storage into the setting "base"/"fileStoragePath" when that is empty. The
// folder itself is not created here.
void ensureDefaultStoragePath();

} // namespace commontoolsfw
