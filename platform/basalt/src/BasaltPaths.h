#pragma once
#include <QString>

namespace basalt {
namespace detail {

// The store folder (created when missing) and the program folder, both honouring the test seam.
QString storeFolder();
QString programFolder();
QString storePath(const QString& name);
// The configuration file (language, skin, edition, update feed, skipped version).
QString configFile();
void runRestartHook();

} // namespace detail
} // namespace basalt
