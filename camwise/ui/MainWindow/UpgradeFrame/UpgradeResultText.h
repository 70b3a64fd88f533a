#pragma once
// The text the dialog shows for a burner result code.
#include <QString>

namespace camwise {

// Translation key of a result code (context camwise::UpgradeWidget); null for an unknown code.
const char* upgradeResultKey(int code);
// The translated text; empty for an unknown code.
QString upgradeResultText(int code);

} // namespace camwise
