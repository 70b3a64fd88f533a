#include "DriveFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/stat.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vexlo {
namespace {

constexpr size_t kMinBlock = 512;
// A multiple of every logical block size a drive has in practice: the answer when the drive does
// not tell.
constexpr size_t kFallbackBlock = 4096;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

AlignedBuffer alignedBuffer(size_t alignment, size_t size)
{
    return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(alignment, size)));
}

size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

bool isPowerOfTwo(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The logical block size of the block device under the file system, from sysfs (a partition has
// its disk's queue one level up).
size_t sysfsBlockSize(dev_t dev)
{
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    for (const char* queue : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        std::ifstream in(base + queue);
        size_t size = 0;
        if (in >> size && isPowerOfTwo(size))
            return size;
    }
    return 0;
}

int openRetry(const std::string& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd, data + done, n - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

bool closeChecked(int fd, bool ok)
{
    return ::close(fd) == 0 && ok;
}

} // namespace

size_t directIoAlignment(int fd)
{
    struct statx sx
    {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) &&
        isPowerOfTwo(sx.stx_dio_offset_align) && isPowerOfTwo(sx.stx_dio_mem_align))
        return std::max<size_t>({kMinBlock, sx.stx_dio_offset_align, sx.stx_dio_mem_align});
    struct stat st;
    if (::fstat(fd, &st) == 0)
        if (const size_t size = sysfsBlockSize(st.st_dev))
            return std::max(kMinBlock, size);
    return kFallbackBlock;
}

DriveRead readUncached(const std::string& path, std::string& out, size_t maxBytes)
{
    out.clear();
    const int fd = openRetry(path, O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT   ? DriveRead::Missing
               : errno == EINVAL ? DriveRead::NoDirectIo
                                 : DriveRead::Failed;
    const size_t align = directIoAlignment(fd);
    const size_t length = roundUp(std::max(maxBytes, size_t(1)), align);
    const AlignedBuffer buf = alignedBuffer(align, length);
    ssize_t n = -1;
    if (buf) {
        do {
            n = ::pread(fd, buf.get(), length, 0);
        } while (n < 0 && errno == EINTR);
    }
    const int readError = errno;
    ::close(fd);
    if (n < 0)
        return readError == EINVAL ? DriveRead::NoDirectIo : DriveRead::Failed;
    out.assign(reinterpret_cast<const char*>(buf.get()), std::min(size_t(n), maxBytes));
    return DriveRead::Ok;
}

bool writeUncached(const std::string& path, const uint8_t* data, size_t n)
{
    int fd = openRetry(path, O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
        const size_t align = directIoAlignment(fd);
        if (n % align == 0) {
            const AlignedBuffer buf = alignedBuffer(align, std::max(n, align));
            if (buf) {
                std::memcpy(buf.get(), data, n);
                if (writeAll(fd, buf.get(), n))
                    // FAT and exFAT send a write that extends the file through the cache even so.
                    return closeChecked(fd, ::fdatasync(fd) == 0);
            }
        }
        ::close(fd);
    }
    // No uncached write here (a file system without it, a block larger than the data): through the
    // cache, synced.
    fd = openRetry(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    return closeChecked(fd, writeAll(fd, data, n) && ::fdatasync(fd) == 0);
}

bool writeSynced(const std::string& path, const uint8_t* data, size_t n)
{
    const int fd = openRetry(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    return closeChecked(fd, writeAll(fd, data, n) && ::fsync(fd) == 0);
}

} // namespace vexlo
