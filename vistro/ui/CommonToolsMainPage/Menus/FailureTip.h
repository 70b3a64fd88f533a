#pragma once
// The tip the host's menus and title bar raise when something could not be opened: a message bar
// (kind 2) in the failure state (2), shown by the main page.
#include <QString>
#include <QVariant>

namespace commontoolsfw {

QVariant FailureTip(const QString& text);
// The program folder, without a trailing slash.
QString ProgramFolder();

} // namespace commontoolsfw
