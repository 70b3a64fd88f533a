#pragma once
// Test seam of Cellarium: open every database read-only, as a write-protected file would be.
#include "keelson/TestControl.h"

namespace Cellarium {

void SetOpenReadOnlyForTest(bool readOnly);

} // namespace Cellarium
