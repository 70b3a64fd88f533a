// Loaded before umockdev's preload library in the units that run under it (vistro_run_under_umockdev):
// one fstatfs() at a time. umockdev answers fstatfs() of a descriptor in its test bed's sysfs with
// sysfs's magic, and finds the descriptor's path through two buffers that every thread shares, with no
// lock; libudev checks the file system of each device directory it opens. A thread that opens a device
// while another takes fstatfs() of anything else (libudev's own "/", say) can read the other's path:
// the device is refused, and a listener that reads the card's USB function on an arrival loses that
// arrival. A real sysfs has no such race; this keeps the test bed from having it.
#include <dlfcn.h>
#include <errno.h>
#include <sys/vfs.h>

#include <mutex>

namespace {

std::mutex& fstatfsMutex()
{
    static std::mutex mutex;
    return mutex;
}

template <typename Buffer> int Serialised(const char* name, int fd, Buffer* buffer)
{
    using Call = int (*)(int, Buffer*);
    // The next in the preload order: umockdev's (or a sanitizer's, then umockdev's), then libc's.
    static const Call next = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    std::lock_guard<std::mutex> lock(fstatfsMutex());
    return next(fd, buffer);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int fstatfs(int fd, struct statfs* buffer) noexcept
{
    return Serialised("fstatfs", fd, buffer);
}

extern "C" __attribute__((visibility("default"))) int fstatfs64(int fd, struct statfs64* buffer) noexcept
{
    return Serialised("fstatfs64", fd, buffer);
}
