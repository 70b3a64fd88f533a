/*
 * Opens files in the drive's root folder and moves their bytes either past the page cache
 * (O_DIRECT) or through it followed by a data sync. A DriveFolder holds one directory descriptor
 * for its lifetime. Every per-file open is made relative to that descriptor, restricted to the
 * same file system, and its errno is mapped to a DriveIo value. Uncached transfers need buffers
 * and lengths aligned to the value directIoAlignment takes from statx, then sysfs, then a 4096
 * default. An uncached write that cannot meet the alignment or cannot set O_DIRECT goes through
 * the cache instead.
 */
#include "DriveFiles.h"

#include "CheckedOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/stat.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vexlo {
namespace {

// Floor on every alignment taken from statx or sysfs, so a smaller reported value is raised to
// 512.
constexpr size_t kMinBlock = 512;
// A multiple of every logical block size a drive has in practice: the answer when the drive does
// not tell.
constexpr size_t kFallbackBlock = 4096;

// Memory from aligned_alloc is released with free, not delete, so the buffers carry this deleter.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Callers pass sizes that are multiples of the alignment, as C's aligned_alloc requires; each
// caller checks for a null result.
AlignedBuffer alignedBuffer(size_t alignment, size_t size)
{
    return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(alignment, size)));
}

// Rounds up to a multiple of a non-zero `to`: n=700, to=512 gives (700+511)/512*512 = 1024, and
// n=1024 stays 1024.
size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

bool isPowerOfTwo(size_t n)
{
    // Zero is rejected, so an unparsable sysfs value (strtoul gives 0) or an unreported statx
    // field never becomes an alignment.
    return n != 0 && (n & (n - 1)) == 0;
}

// The logical block size of the block device under the file system, from sysfs (a partition has
// its disk's queue one level up).
size_t sysfsBlockSize(dev_t dev)
{
    // sysfs names block devices by major:minor, taken from the file system's st_dev.
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    // The device's own queue is tried first; a partition has none there, and its disk's queue one
    // level up answers.
    for (const char* queue : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        std::string text;
        if (!readSmallFile(base + queue, text, 32))
            continue;
        // Text such as "512\n" parses as 512, because strtoul stops at the newline.
        const size_t size = std::strtoul(text.c_str(), nullptr, 10);
        if (isPowerOfTwo(size))
            return size;
    }
    // Zero means no usable size, and directIoAlignment then falls back.
    return 0;
}

// Writes always start at file offset 0 with pwrite, whatever the descriptor's position; a partial
// write resumes at offset `done`, and EINTR retries the same call.
bool writeAll(int fd, const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd, data + done, n - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        // A zero-byte write makes no progress, so it fails instead of looping.
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

bool closeChecked(int fd, bool ok)
{
    // The descriptor is closed even when `ok` is false, and a failing close also makes the result
    // a failure.
    return ::close(fd) == 0 && ok;
}

} // namespace

size_t directIoAlignment(int fd)
{
    struct statx sx
    {
    };
    // Both statx alignments must be present and powers of two; the larger of them (at least 512)
    // serves for both the buffer address and the length. For example, offset 512 and memory 4 give
    // 512.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) &&
        isPowerOfTwo(sx.stx_dio_offset_align) && isPowerOfTwo(sx.stx_dio_mem_align))
        return std::max<size_t>({kMinBlock, sx.stx_dio_offset_align, sx.stx_dio_mem_align});
    struct stat st;
    // st_dev names the file system's device, whose queue sysfs reports.
    if (::fstat(fd, &st) == 0)
        if (const size_t size = sysfsBlockSize(st.st_dev))
            return std::max(kMinBlock, size);
    return kFallbackBlock;
}

DriveFolder::DriveFolder(const std::string& mountPoint)
{
    OpenRule folder;
    folder.kind = FileKind::Directory;
    // m_fd keeps whatever openChecked returns; a negative value makes every later open report
    // Failed and sync do nothing.
    m_fd = openChecked(mountPoint, O_RDONLY, folder);
}

DriveFolder::~DriveFolder()
{
    // Copying is deleted, so this object is the descriptor's only owner.
    if (m_fd >= 0)
        ::close(m_fd);
}

int DriveFolder::open(const char* name, int flags, bool create, DriveIo& error) const
{
    if (m_fd < 0) {
        error = DriveIo::Failed;
        return -1;
    }
    OpenRule rule;
    // Each name is resolved inside the root folder and must lie on that folder's file system.
    rule.dirFd = m_fd;
    rule.sameFileSystem = true;
    rule.create = create;
    const int fd = openChecked(name, flags, rule);
    if (fd < 0) {
        const int e = errno;
        // ENOENT maps to Missing; ELOOP, EINVAL and EXDEV map to Refused; any other error maps to
        // Failed.
        error = e == ENOENT                               ? DriveIo::Missing
                : e == ELOOP || e == EINVAL || e == EXDEV ? DriveIo::Refused
                                                          : DriveIo::Failed;
        // errno is restored so the caller still sees the open's own error.
        errno = e;
    }
    return fd;
}

DriveIo DriveFolder::readUncached(const char* name, std::string& out, size_t maxBytes) const
{
    out.clear();
    DriveIo error = DriveIo::Ok;
    const int fd = open(name, O_RDONLY, false, error);
    if (fd < 0)
        return error;
    // Uncached only once the file is known to be the drive's: a file system without uncached I/O
    // says so here.
    const int fl = ::fcntl(fd, F_GETFL);
    // O_DIRECT is added only after the checked open. EINVAL here means the file system refuses
    // uncached I/O.
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_DIRECT) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EINVAL ? DriveIo::NoDirectIo : DriveIo::Failed;
    }
    const size_t align = directIoAlignment(fd);
    // A maxBytes of 0 still reads one aligned block. For example, maxBytes 200 with alignment 512
    // reads up to 512 bytes and keeps 200.
    const size_t length = roundUp(std::max(maxBytes, size_t(1)), align);
    const AlignedBuffer buf = alignedBuffer(align, length);
    // A failed allocation skips the read and leaves n at -1, which reports an error.
    ssize_t n = -1;
    if (buf) {
        do {
            // The whole aligned length is read from offset 0; a shorter file just returns fewer
            // bytes.
            n = ::pread(fd, buf.get(), length, 0);
        } while (n < 0 && errno == EINTR);
    }
    // errno is captured before close can overwrite it.
    const int readError = errno;
    ::close(fd);
    if (n < 0)
        return readError == EINVAL ? DriveIo::NoDirectIo : DriveIo::Failed;
    // The extra bytes of the aligned read are dropped here.
    out.assign(reinterpret_cast<const char*>(buf.get()), std::min(size_t(n), maxBytes));
    return DriveIo::Ok;
}

DriveIo DriveFolder::writeUncached(const char* name, const uint8_t* data, size_t n) const
{
    DriveIo error = DriveIo::Ok;
    const int fd = open(name, O_WRONLY, true, error);
    if (fd < 0)
        return error;
    const size_t align = directIoAlignment(fd);
    const int fl = ::fcntl(fd, F_GETFL);
    // The direct path is taken only when n is a multiple of the alignment: n=1024 with 512 goes
    // direct, and n=700 goes through the cache. The open has no truncation, so a longer file keeps
    // its tail.
    if (n % align == 0 && fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_DIRECT) == 0) {
        // The copy gives an aligned source. max() keeps the allocation one block long even when n
        // is 0.
        const AlignedBuffer buf = alignedBuffer(align, std::max(n, align));
        if (buf) {
            std::memcpy(buf.get(), data, n);
            // A failed allocation or write here falls through to the cached path, which rewrites
            // from offset 0.
            if (writeAll(fd, buf.get(), n))
                // FAT and exFAT send a write that extends the file through the cache even so.
                return closeChecked(fd, ::fdatasync(fd) == 0) ? DriveIo::Ok : DriveIo::Failed;
        }
    }
    // No uncached write here (a file system without it, a block larger than the data): through the
    // cache, synced.
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_DIRECT) != 0) {
        ::close(fd);
        // The descriptor is closed here because closeChecked is not reached on this path.
        return DriveIo::Failed;
    }
    // A cached write counts only if writeAll, fdatasync and close all succeed.
    return closeChecked(fd, writeAll(fd, data, n) && ::fdatasync(fd) == 0) ? DriveIo::Ok : DriveIo::Failed;
}

DriveIo DriveFolder::writeSynced(const char* name, const uint8_t* data, size_t n) const
{
    DriveIo error = DriveIo::Ok;
    const int fd = open(name, O_WRONLY, true, error);
    if (fd < 0)
        return error;
    // The file is emptied first so that no old tail survives. fsync also writes out the new size
    // and other metadata.
    const bool ok = ::ftruncate(fd, 0) == 0 && writeAll(fd, data, n) && ::fsync(fd) == 0;
    return closeChecked(fd, ok) ? DriveIo::Ok : DriveIo::Failed;
}

void DriveFolder::sync() const
{
    // syncfs flushes the whole file system behind the root folder; its result is not checked.
    if (m_fd >= 0)
        ::syncfs(m_fd);
}

} // namespace vexlo
