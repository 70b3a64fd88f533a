#pragma once
// Folders of the installed copy.
#include "quillet/QuilletExport.h"
#include <QString>

namespace quillet {

// The program (module) folder, ending in '/', so that a file name can be appended directly.
QUILLET_API QString GetTargetPath();
// A writable data file of the program: the data folder joined with the name. The folder is created
// when missing.
QUILLET_API QString GetTargetPathFile(const QString& name);

} // namespace quillet

using quillet::GetTargetPath;
using quillet::GetTargetPathFile;
