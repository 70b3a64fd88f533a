/*
 * Lists V4L2 video nodes through udev, asks each node for its capabilities, and writes frames to a
 * v4l2loopback output node. systemBackend bundles listNodes and a KsFrameWriter factory into a
 * Backend, so callers reach the devices only through those two functions. init must succeed before
 * write, because init opens the node and sets its BGR24 output format.
 */
#include "VcamDevices.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace camwise {
namespace vcam {
namespace {

constexpr int kMaxNodes = 256;

// Device text fields are fixed arrays that need not be terminated, and strnlen stops at the
// array's end: a 16-byte driver field with no zero gives a 16-character string.
std::string boundedText(const uint8_t* text, size_t size)
{
    const char* c = reinterpret_cast<const char*>(text);
    return std::string(c, strnlen(c, size));
}

bool queryNode(VideoNode& node)
{
    // The node is opened only for the query and is closed before the result is used.
    const int fd = ::open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // When the driver reports per-node caps, those describe this node; otherwise the whole
    // device's caps are used. Single-planar and multi-planar capture or output both count.
    const uint32_t c = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    node.card = boundedText(cap.card, sizeof cap.card);
    node.driver = boundedText(cap.driver, sizeof cap.driver);
    node.capture = (c & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    node.output = (c & (V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_OUTPUT_MPLANE)) != 0;
    return true;
}

int listNodes(std::vector<VideoNode>& out)
{
    udev* u = udev_new();
    if (!u)
        return -1;
    udev_enumerate* e = udev_enumerate_new(u);
    if (!e) {
        udev_unref(u);
        return -1;
    }
    udev_enumerate_add_match_subsystem(e, "video4linux");
    udev_enumerate_scan_devices(e);
    int n = 0;
    // n counts every udev entry, whether listed or not, so at most 256 entries are examined.
    for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it && n < kMaxNodes;
         it = udev_list_entry_get_next(it), ++n) {
        udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(it));
        if (!dev)
            continue;
        const char* devnode = udev_device_get_devnode(dev);
        VideoNode node;
        if (devnode) {
            node.path = devnode;
            if (queryNode(node))
                out.push_back(node);
        }
        udev_device_unref(dev);
    }
    udev_enumerate_unref(e);
    udev_unref(u);
    // The return is the size of out, which includes any entries it already held before the call.
    return int(out.size());
}

// The producer end of a v4l2loopback device: frames as packed 24-bit BGR, one write each.
class KsFrameWriter : public FrameSink
{
public:
    explicit KsFrameWriter(std::string path) : m_path(std::move(path)) {}
    ~KsFrameWriter() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool init() override
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        fmt.fmt.pix.width = kFrameWidth;
        fmt.fmt.pix.height = kFrameHeight;
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        fmt.fmt.pix.bytesperline = kFrameRow;
        fmt.fmt.pix.sizeimage = uint32_t(kFrameBytes);
        fmt.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        // The driver may adjust the format. A changed image size would no longer match frames of
        // kFrameBytes, so the node is closed and init fails.
        if (::ioctl(m_fd, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.sizeimage != kFrameBytes) {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        return true;
    }

    int write(const uint8_t* data, size_t length) override
    {
        if (length != kFrameBytes)
            return -1;
        size_t done = 0;
        // One write call may take only part of a frame, so the loop sends the rest. It retries on
        // EINTR and returns 0 on any other error or on a zero-length write.
        while (done < length) {
            const ssize_t n = ::write(m_fd, data + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            done += size_t(n);
        }
        return 1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace

bool isVirtualCamera(const VideoNode& node)
{
    return node.output && node.driver == "v4l2 loopback";
}

Backend systemBackend()
{
    Backend b;
    b.list = listNodes;
    b.open = [](const VideoNode& node) -> std::unique_ptr<FrameSink> {
        return std::make_unique<KsFrameWriter>(node.path);
    };
    return b;
}

} // namespace vcam
} // namespace camwise
