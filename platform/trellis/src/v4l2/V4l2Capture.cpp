// The buffer ring of one capture node over mmap streaming.
#include <linux/videodev2.h>

#include <poll.h>

#include <cerrno>

#include "v4l2/V4l2Node.h"

namespace trellis {
namespace v4l2 {

Capture::Capture(DeviceIo& io, int fd) : m_io(io), m_fd(fd) {}

Capture::~Capture()
{
    stop();
}

// Asks for the ring only while not streaming; a second start returns 0 and keeps the first ring
// and count. The driver may grant a different number of buffers than asked, and req.count, not
// bufferCount, sizes the ring.
int Capture::start(uint32_t bufferCount)
{
    if (m_streaming) {
        return 0;
    }
    // Kept so that changeFormat restarts with the count first asked for.
    m_bufferCount = bufferCount;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    int r = m_io.ioctl(m_fd, VIDIOC_G_FMT, &f);
    if (r < 0) {
        return r;
    }
    // Read once here so that every Frame carries format and size without another ioctl per frame.
    m_pixelFormat = f.fmt.pix.pixelformat;
    m_width = f.fmt.pix.width;
    m_height = f.fmt.pix.height;

    v4l2_requestbuffers req{};
    req.count = bufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    r = m_io.ioctl(m_fd, VIDIOC_REQBUFS, &req);
    if (r < 0) {
        return r;
    }
    if (req.count == 0) {
        return -ENOMEM;
    }
    // From here on the node's buffers are ours: every failure releases them.
    m_buffers.resize(req.count);
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        r = m_io.ioctl(m_fd, VIDIOC_QUERYBUF, &b);
        if (r < 0) {
            releaseBuffers();
            return r;
        }
        int error = 0;
        void* address = m_io.mmap(m_fd, b.length, b.m.offset, &error);
        if (!address) {
            releaseBuffers();
            return -error;
        }
        // Stored before QBUF so that releaseBuffers unmaps this buffer when QBUF fails; entries
        // not reached yet still have a null address and are skipped.
        m_buffers[i] = Buffer{address, b.length};
        r = m_io.ioctl(m_fd, VIDIOC_QBUF, &b);
        if (r < 0) {
            releaseBuffers();
            return r;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    r = m_io.ioctl(m_fd, VIDIOC_STREAMON, &type);
    if (r < 0) {
        releaseBuffers();
        return r;
    }
    m_streaming = true;
    return 0;
}

// Returns 1 when a frame went to onFrame, 0 on time-out or when the dequeued buffer had nothing
// usable, and -errno otherwise.
int Capture::next(int timeoutMs, const std::function<void(const Frame&)>& onFrame)
{
    if (!m_streaming) {
        return -EINVAL;
    }
    const int ready = m_io.poll(m_fd, timeoutMs);
    if (ready <= 0) {
        return ready;
    }
    // After POLLERR the dequeue says why (ENODEV once the camera is gone).
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    int r = m_io.ioctl(m_fd, VIDIOC_DQBUF, &b);
    if (r == -EAGAIN) {
        // poll woke without a buffer to dequeue; together with POLLERR this counts as a failed
        // device, otherwise as nothing yet.
        return (ready & POLLERR) ? -EIO : 0;
    }
    if (r < 0) {
        return r;
    }
    if (b.index >= m_buffers.size()) {
        // An index outside the ring is reported without requeueing that buffer.
        return -EIO;
    }
    const Buffer& buffer = m_buffers[b.index];
    int delivered = 0;
    // A buffer flagged as failed or with no bytes is requeued without calling onFrame, and next
    // returns 0.
    if (!(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused > 0) {
        Frame frame;
        frame.data = static_cast<const uint8_t*>(buffer.address);
        // The driver's count is bounded by the buffer it filled.
        frame.size = b.bytesused <= buffer.length ? b.bytesused : static_cast<uint32_t>(buffer.length);
        frame.pixelFormat = m_pixelFormat;
        frame.width = m_width;
        frame.height = m_height;
        frame.sequence = b.sequence;
        frame.keyFrame = (b.flags & V4L2_BUF_FLAG_KEYFRAME) != 0;
        // frame.data points into the mapped buffer, which is queued back right after, so it is
        // valid only during the callback.
        onFrame(frame);
        delivered = 1;
    }
    r = m_io.ioctl(m_fd, VIDIOC_QBUF, &b);
    return r < 0 ? r : delivered;
}

void Capture::stop()
{
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The STREAMOFF result is ignored: the state is cleared and the buffers released either
        // way.
        m_io.ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    releaseBuffers();
}

void Capture::releaseBuffers()
{
    if (m_buffers.empty()) {
        return;
    }
    for (const Buffer& b : m_buffers) {
        if (b.address) {
            m_io.munmap(b.address, b.length);
        }
    }
    m_buffers.clear();
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // REQBUFS with count 0 hands the driver's buffers back once all of them are unmapped.
    m_io.ioctl(m_fd, VIDIOC_REQBUFS, &req);
}

// Stops the ring, sets the new parameters and, when setting fails, puts back the parameters read
// before; a ring that was streaming is restarted with the same count. A failed set is reported
// ahead of a failed restart.
int Capture::changeFormat(const UsbVideoParam& param)
{
    const bool wasRunning = m_streaming;
    UsbVideoParam previous{};
    const bool known = ReadVideoParam(m_io, m_fd, &previous) == 0;
    stop();
    int r = SetVideoParam(m_io, m_fd, param);
    if (r < 0 && known) {
        // The driver may have taken an adjusted format: put back the one that streamed.
        SetVideoParam(m_io, m_fd, previous);
    }
    if (wasRunning) {
        const int started = start(m_bufferCount);
        if (r == 0) {
            r = started;
        }
    }
    return r;
}

} // namespace v4l2
} // namespace trellis
