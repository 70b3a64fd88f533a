#pragma once
// Version texts of the About dialog.
#include <QString>

namespace commontoolsfw {

// "Sep  8 2022" (the compiler's __DATE__) as "20220908": year, two-digit month, two-digit day. A
// month that is not one of the twelve abbreviations keeps its three letters.
QString BuildDateText(const QString& compileDate);
// Whether running is older than candidate: both need exactly four dotted parts (otherwise not
// older), compared as numbers part by part; a part that is no number counts as 0.
bool IsOlderVersion(const QString& running, const QString& candidate);

} // namespace commontoolsfw
