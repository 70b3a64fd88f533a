#pragma once
// One V4L2 capture node as the SDK sees it: what it is, the stream capabilities of command 3001, the
// current stream (3003/3004), the standard properties (3014, 3015..3054) over its controls, and the one
// capture that may stream it. Every kernel call goes through the DeviceIo handed in.
//
// These functions keep no state of their own; a Capture is used by one thread at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trellis/TrellisSdk.h"
#include "v4l2/DeviceIo.h"

namespace trellis {
namespace v4l2 {

struct NodeInfo
{
    std::string driver;
    std::string card;    // the camera's name
    std::string busInfo; // "usb-0000:00:14.0-1" for a USB camera
    uint32_t deviceCaps = 0;
};

// VIDIOC_QUERYCAP: 0, -ENOTTY when the node is no V4L2 node, -ENODEV when it is no streaming video
// capture node (a v4l2loopback output, a metadata node), or the ioctl's -errno.
TRELLIS_API int QueryNode(DeviceIo& io, int fd, NodeInfo* info);

// The V4L2 pixel format of an SDK stream type (101..104) and back; 0 for none.
TRELLIS_API uint32_t PixelFormatOfStreamType(int32_t streamType);
TRELLIS_API int32_t StreamTypeOfPixelFormat(uint32_t pixelFormat);

// Command 3001: one entry per format and frame size the driver lists, for the formats the SDK has a
// stream type for, at most `max` entries and USB_FRAME_RATE_COUNT rates each. Stepwise and continuous
// sizes and intervals give the common sizes and rates inside their range. Returns the entry count, or
// -errno when the node could not be asked (-ENODEV after an unplug).
TRELLIS_API int ReadVideoCaps(DeviceIo& io, int fd, UsbVideoCap* caps, int max);

// Command 3003: the node's current stream; -errno on failure.
TRELLIS_API int ReadVideoParam(DeviceIo& io, int fd, UsbVideoParam* param);

// Sets format, size and frame rate (S_FMT, S_PARM) on a node whose buffers are released. -EINVAL when
// the driver answers with another format or size than asked for (it adjusts instead of refusing),
// -EBUSY while another handle owns the node's buffers.
TRELLIS_API int SetVideoParam(DeviceIo& io, int fd, const UsbVideoParam& param);

// Command 3014: the standard properties the node has a control for, with the driver's range, step and
// default; byMode 3 where an automatic control goes with it, 2 where not, 0 without a control.
TRELLIS_API int ReadPropertyCaps(DeviceIo& io, int fd, UsbPropertyCap* caps);
// A property read (3015, 3017, ... 3053) or write (3016, ... 3054). -EOPNOTSUPP for a command the node
// has no control for (the SDK's "not supported"), -ERANGE for a manual value outside the driver's range
// and for automatic mode on a property without one, else the ioctl's -errno.
TRELLIS_API int GetProperty(DeviceIo& io, int fd, uint32_t command, tagUSB_VIDEO_PROPERTY* value);
TRELLIS_API int SetProperty(DeviceIo& io, int fd, uint32_t command, const tagUSB_VIDEO_PROPERTY& value);

// One frame as the driver delivered it, valid during the callback only.
struct Frame
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sequence = 0;
    bool keyFrame = false;
};

// The node's buffer ring over mmap streaming. start() asks the driver for buffers, maps and queues
// them and turns streaming on; next() waits for one filled buffer, hands it to the callback and queues
// it again; stop() turns streaming off, unmaps and releases the buffers so that the format may change.
class TRELLIS_API Capture
{
public:
    Capture(DeviceIo& io, int fd);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // 0, or -errno (-EBUSY while another handle streams the node); on failure nothing stays allocated.
    int start(uint32_t bufferCount = 4);
    // 1 when a frame was handed over, 0 when none came within timeoutMs, -errno on failure (-ENODEV
    // once the camera is unplugged). A buffer the driver marks as corrupted is queued again unseen.
    int next(int timeoutMs, const std::function<void(const Frame&)>& onFrame);
    void stop();
    // STREAMOFF, REQBUFS(0), S_FMT, then REQBUFS and streaming again when the capture was running.
    int changeFormat(const UsbVideoParam& param);
    bool running() const { return m_streaming; }

private:
    struct Buffer
    {
        void* address = nullptr;
        size_t length = 0;
    };
    void releaseBuffers();

    DeviceIo& m_io;
    int m_fd;
    std::vector<Buffer> m_buffers;
    uint32_t m_bufferCount = 4;
    uint32_t m_pixelFormat = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_streaming = false;
};

} // namespace v4l2
} // namespace trellis
