#pragma once
// The V4L2 back end reaches the kernel only through DeviceIo: opening a video node, its ioctls, mapping
// its buffers and waiting on it. SystemIo() is the machine; tests put a scripted device in its place.
//
// Results carry the error instead of errno, so that a caller on another thread never reads an errno
// that something else has overwritten: >= 0 on success, -errno on failure.
#include <cstddef>
#include <cstdint>
#include <string>

#include "trellis/TrellisSdk.h"

namespace trellis {
namespace v4l2 {

class TRELLIS_API DeviceIo
{
public:
    virtual ~DeviceIo() = default;

    // A file descriptor, or -errno. flags as for open(2); the back end always adds O_NONBLOCK.
    virtual int open(const std::string& path, int flags) = 0;
    // ioctl(2) with EINTR retried.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // A shared read-write mapping of a buffer at the offset QUERYBUF gave; null with *error = errno.
    virtual void* mmap(int fd, size_t length, int64_t offset, int* error) = 0;
    virtual int munmap(void* address, size_t length) = 0;
    // Waits up to timeoutMs (-1: without limit) for the node. Returns the poll(2) revents (POLLIN when a
    // buffer can be dequeued, POLLERR once the device is gone), 0 on time-out, or -errno.
    virtual int poll(int fd, int timeoutMs) = 0;
    virtual int close(int fd) = 0;
};

// The kernel's video nodes.
TRELLIS_API DeviceIo& SystemIo();

} // namespace v4l2
} // namespace trellis
