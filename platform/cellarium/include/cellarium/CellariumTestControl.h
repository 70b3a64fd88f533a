#pragma once
// Test seam of Cellarium: open every database read-only, as a write-protected file would be.
#include "cellarium/CellariumExport.h"
#include "keelson/TestControl.h"

namespace Cellarium {

CELLARIUM_API void SetOpenReadOnlyForTest(bool readOnly);

} // namespace Cellarium
