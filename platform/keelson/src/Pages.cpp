/*
 * Asks the kernel to fault in, ready for writing, every whole page inside a buffer before it is
 * used; without MADV_POPULATE_WRITE the call does nothing.
 */
#include "keelson/Pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace keelson {

void populatePages(void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!data)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, data at address 5000 and 10000 bytes give begin 8192 and end 12288, so
    // the partly covered pages at each end are left alone.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace keelson
