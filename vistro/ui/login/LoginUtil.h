#pragma once
// Helpers shared by the sign-in pages. GUI thread only.
#include <QPoint>
#include <QString>
#include <functional>

class QLineEdit;
class QObject;
class QWidget;

namespace basalt {
class UserManager;
}

namespace commontoolsfw {

// The account store the sign-in pages work on: Basalt's process-wide one, or the one a test put in
// its place (LoginTestControl.h).
basalt::UserManager* loginUsers();
// Runs the test's login task hook, if one is set. Worker thread of a login.
void runLoginTaskHook();

namespace detail {
// Behind the test seam of LoginTestControl.h.
void setUsersOverride(basalt::UserManager* users);
basalt::UserManager* usersOverride();
void setLoginTaskHook(std::function<void()> hook);
} // namespace detail

// Marks an edit valid or invalid. The style sheet reads the "paramvalid" property only while it
// polishes, so the edit is polished again.
void setParamValid(QWidget* widget, bool valid);

// Marks edit refused and every other edit of page valid, so that only the field the tip speaks
// of shows red.
void markRefused(QWidget* page, QWidget* edit);

// A refused edit shows valid again as soon as the user edits it.
void clearRefusalOnEdit(QLineEdit* edit);

// Return or Enter that reaches page from any of its fields (a line edit or a question box passes it
// on) runs action, as a dialog's default button would; on a focused button of the page it clicks
// that button.
void setReturnAction(QWidget* page, std::function<void()> action);

// The longest password the account store keeps. A longer one is refused with the password rule's
// own words, never cut to fit: the store would keep another password than the one the user holds.
bool passwordTooLong(const QString& password);
QString passwordLengthRule();

// Kinds of characters a password holds, out of four: ASCII digits, upper-case and lower-case
// letters, and every other character. The password tip's first rule and the strength bars count
// alike.
int passwordCharacterKinds(const QString& password);

// Shows a tip beside a widget: at its left edge, half-way down, moved sideways by dx.
void showWidgetTip(QWidget* widget, const QString& text, int dx = 0);

// Characters that a user name must not contain: the login page's validator and the registration
// page share them, so that every account can be typed in again.
QString deniedUserNameCharacters();

// Calls fn once, ms milliseconds from now on Keelson's clock (so the tests' virtual clock drives it);
// nothing happens when context is destroyed first.
void singleShotOnClock(QObject* context, int ms, std::function<void()> fn);

} // namespace commontoolsfw
