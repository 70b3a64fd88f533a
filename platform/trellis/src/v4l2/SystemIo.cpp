// DeviceIo over the kernel's video nodes: the plain system calls, errors returned as -errno.
#include "v4l2/DeviceIo.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace trellis {
namespace v4l2 {

namespace {

// Each call wraps one system call and turns a failure into -errno right after it, before any other
// call can overwrite errno; the object holds no state of its own.
class KernelIo final : public DeviceIo
{
public:
    int open(const std::string& path, int flags) override
    {
        // O_CLOEXEC is always added, so a node's descriptor is not inherited by a program started
        // through exec.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        int r;
        do {
            r = ::ioctl(fd, request, arg);
        } while (r < 0 && errno == EINTR);
        return r >= 0 ? r : -errno;
    }

    void* mmap(int fd, size_t length, int64_t offset, int* error) override
    {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
        // A pointer result cannot carry -errno, so the positive errno goes through the optional
        // out-parameter and the caller negates it.
        if (p == MAP_FAILED) {
            if (error) {
                *error = errno;
            }
            return nullptr;
        }
        return p;
    }

    int munmap(void* address, size_t length) override { return ::munmap(address, length) == 0 ? 0 : -errno; }

    int poll(int fd, int timeoutMs) override
    {
        pollfd p{fd, POLLIN | POLLPRI, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            return -errno;
        }
        // The whole revents mask is passed back as it is, so POLLERR and POLLHUP reach the caller
        // next to POLLIN and POLLPRI; 0 means the time-out ran out.
        return r == 0 ? 0 : p.revents;
    }

    int close(int fd) override
    {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        return ::close(fd) == 0 ? 0 : -errno;
    }
};

} // namespace

DeviceIo& SystemIo()
{
    // A function-local static: constructed once, on the first call, and shared by every caller.
    static KernelIo io;
    return io;
}

} // namespace v4l2
} // namespace trellis
