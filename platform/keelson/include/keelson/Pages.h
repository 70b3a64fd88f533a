#pragma once
#include <cstddef>

#include "keelson/KeelsonExport.h"

namespace keelson {

// Maps in one call the whole pages inside [data, data + bytes) that a caller is about to write: a
// fresh buffer otherwise takes a page fault per 4 KiB as it is first written, each a trip into the
// kernel (and on a virtual machine out to the host). Best effort: where the kernel cannot, the pages
// fault in as they are written; partial pages at either end are left to do so too.
KEELSON_API void populatePages(void* data, size_t bytes);

} // namespace keelson
