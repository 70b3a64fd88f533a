#pragma once
// Helpers shared by the sign-in pages. GUI thread only.
#include <QPoint>
#include <QString>
#include <functional>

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

// Shows a tip beside a widget: at its left edge, half-way down, moved sideways by dx.
void showWidgetTip(QWidget* widget, const QString& text, int dx = 0);

// Characters that a user name must not contain: the login page's validator and the registration
// page share them, so that every account can be typed in again.
QString deniedUserNameCharacters();

// Calls fn once, ms milliseconds from now on Keelson's clock (so the tests' virtual clock drives it);
// nothing happens when context is destroyed first.
void singleShotOnClock(QObject* context, int ms, std::function<void()> fn);

} // namespace commontoolsfw
