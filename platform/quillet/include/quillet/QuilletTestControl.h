#pragma once
// Test seam of Quillet's folders: redirect the data folder (and optionally the program folder).
#include <QString>

namespace quillet {

// An empty text restores the default.
void SetTargetPathForTest(const QString& programFolder);
void SetDataPathForTest(const QString& dataFolder);

} // namespace quillet
