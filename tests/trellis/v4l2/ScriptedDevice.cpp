/*
 * Holds the scripted node's setup calls for tests and its DeviceIo entry points, all under one
 * mutex; the ioctl handlers behind them are the *Locked methods. A test adds identity, formats and
 * controls first, and the first format added becomes the current one. open hands out descriptors
 * counted up from m_nextFd. ioctl applies any injected fault before it checks the handle, passes
 * the call to ioctlLocked and appends a journal entry for every call, failed or not. unplug and
 * close drop the buffer list, while mmap keeps each mapped buffer alive in m_mapped by shared
 * pointer until munmap.
 */
#include "ScriptedDevice.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trellis {
namespace v4l2 {
namespace test {

namespace {

// Zero-fills the fixed-size field and copies at most size - 1 bytes, so the text always ends in a
// NUL; a 40-byte name in a 32-byte field keeps its first 31 bytes.
void CopyField(uint8_t* dst, size_t size, const std::string& src)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// Names for journal entries; any request not listed, which ioctlLocked answers with ENOTTY, is
// logged as UNKNOWN.
const char* NameOf(unsigned long request)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        return "QUERYCAP";
    case VIDIOC_ENUM_FMT:
        return "ENUM_FMT";
    case VIDIOC_ENUM_FRAMESIZES:
        return "ENUM_FRAMESIZES";
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return "ENUM_FRAMEINTERVALS";
    case VIDIOC_G_FMT:
        return "G_FMT";
    case VIDIOC_S_FMT:
        return "S_FMT";
    case VIDIOC_TRY_FMT:
        return "TRY_FMT";
    case VIDIOC_G_PARM:
        return "G_PARM";
    case VIDIOC_S_PARM:
        return "S_PARM";
    case VIDIOC_REQBUFS:
        return "REQBUFS";
    case VIDIOC_QUERYBUF:
        return "QUERYBUF";
    case VIDIOC_QBUF:
        return "QBUF";
    case VIDIOC_DQBUF:
        return "DQBUF";
    case VIDIOC_STREAMON:
        return "STREAMON";
    case VIDIOC_STREAMOFF:
        return "STREAMOFF";
    case VIDIOC_QUERYCTRL:
        return "QUERYCTRL";
    case VIDIOC_G_CTRL:
        return "G_CTRL";
    case VIDIOC_S_CTRL:
        return "S_CTRL";
    default:
        return "UNKNOWN";
    }
}

} // namespace

std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg)
{
    std::vector<uint8_t> out;
    size_t i = 2;
    // Input shorter than 4 bytes or not starting with SOI (FF D8) is returned unchanged.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return jpeg;
    }
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    // Each segment is FF, a marker byte and a big-endian length that counts its own two bytes but
    // not FF and the marker, hence the step of 2 + length. Example: SOI, DQT of length 67, DHT of
    // length 31, SOS: i goes 2, 71, 104; bytes 71..103 are left out and everything from SOS on is
    // copied. The walk also stops at a byte that is not FF, and the rest is appended as it is.
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDA || i + 2 + length > jpeg.size()) {
            break; // the scan and everything after it stay as they are
        }
        if (marker != 0xC4) {
            out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + length));
        }
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
    return out;
}

// Formats and controls start empty, so until some are added G_FMT returns an all-zero format and
// ENUM_FMT is EINVAL.
ScriptedDevice::ScriptedDevice(std::string path) : m_path(std::move(path))
{
    setIdentity("uvcvideo", "Scripted Camera", "usb-0000:00:14.0-1");
}

ScriptedDevice::~ScriptedDevice() = default;

void ScriptedDevice::setIdentity(const std::string& driver, const std::string& card,
                                 const std::string& busInfo, uint32_t deviceCaps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyField(m_cap.driver, sizeof(m_cap.driver), driver);
    CopyField(m_cap.card, sizeof(m_cap.card), card);
    CopyField(m_cap.bus_info, sizeof(m_cap.bus_info), busInfo);
    m_cap.version = 0x060100;
    m_cap.device_caps = deviceCaps;
    // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
    m_cap.capabilities = deviceCaps | V4L2_CAP_DEVICE_CAPS;
}

// Only the first format added sets the current format: its first discrete size, or the largest
// size of its range. setCurrent runs after the lock is released because it takes the same
// non-recursive mutex. A discrete first format needs at least one size.
void ScriptedDevice::addFormat(const ScriptedFormat& format)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_formats.push_back(format);
        first = m_formats.size() == 1;
    }
    if (first) {
        const uint32_t w = format.sizeType == V4L2_FRMSIZE_TYPE_DISCRETE ? format.sizes.front().width
                                                                         : format.range.max_width;
        const uint32_t h = format.sizeType == V4L2_FRMSIZE_TYPE_DISCRETE ? format.sizes.front().height
                                                                         : format.range.max_height;
        setCurrent(format.pixelFormat, w, h);
    }
}

// Kept sorted by id because queryctrlLocked's NEXT_CTRL walk returns the first control with a
// larger id. A duplicate id is kept as a second entry; lookups find the first one.
void ScriptedDevice::addControl(const ScriptedControl& control)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controls.push_back(control);
    std::sort(m_controls.begin(), m_controls.end(),
              [](const ScriptedControl& a, const ScriptedControl& b) { return a.id < b.id; });
}

// MJPEG goes in first, so the node starts as MJPEG at 640x360. Control fields are id, type,
// minimum, maximum, step, default, flags, value, and each value starts at its default.
void ScriptedDevice::addUvcDefaults()
{
    const std::vector<v4l2_frmsize_discrete> sizes = {{640, 360}, {1280, 720}, {1920, 1080}};
    const std::vector<v4l2_fract> rates = {{1, 30}, {1, 15}};
    ScriptedFormat mjpeg;
    mjpeg.pixelFormat = V4L2_PIX_FMT_MJPEG;
    mjpeg.sizes = sizes;
    mjpeg.intervals = rates;
    addFormat(mjpeg);
    ScriptedFormat yuyv = mjpeg;
    yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
    addFormat(yuyv);
    ScriptedFormat h264 = mjpeg;
    h264.pixelFormat = V4L2_PIX_FMT_H264;
    h264.sizes = {{1280, 720}};
    h264.intervals = {{1, 30}};
    addFormat(h264);
    addControl({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 0, 0});
    addControl({V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, 0, 95, 1, 32, 0, 32});
    addControl({V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 0, 1});
    addControl({V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, 2800, 6500, 10, 4600, 0, 4600});
    addControl({V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, 0, 3, 1, 3, 0, 3});
    addControl({V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 1, 5000, 1, 157, 0, 157});
}

// bytesperline is two bytes a pixel for YUYV, the luma row for NV12 and 0 for compressed formats.
// YUYV at 1280x720 gives 2560 and a sizeimage of 1843200. The format is not checked against the
// added ones, and the interval is left as it is.
void ScriptedDevice::setCurrent(uint32_t pixelFormat, uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pix = v4l2_pix_format{};
    m_pix.pixelformat = pixelFormat;
    m_pix.width = width;
    m_pix.height = height;
    m_pix.field = V4L2_FIELD_NONE;
    m_pix.bytesperline =
        pixelFormat == V4L2_PIX_FMT_YUYV ? width * 2 : (pixelFormat == V4L2_PIX_FMT_NV12 ? width : 0);
    m_pix.sizeimage = frameBytes(pixelFormat, width, height);
    m_pix.colorspace = V4L2_COLORSPACE_SRGB;
}

void ScriptedDevice::setJpegWithoutHuffman(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noHuffman = on;
}

void ScriptedDevice::setFrames(std::vector<std::pair<std::vector<uint8_t>, bool>> frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripted = std::move(frames);
}

void ScriptedDevice::setAutoDeliver(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoDeliver = on;
}

// Stops early when the stream is off, the node is unplugged or no buffer is queued; pump(5) with
// two queued buffers fills both and returns 2.
int ScriptedDevice::pump(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int filled = 0;
    while (filled < n && m_streaming && !m_unplugged && fillOneLocked()) {
        ++filled;
    }
    return filled;
}

// Every handle open now goes into m_dead, so it stays ENODEV after replug; handles opened later
// are not affected.
void ScriptedDevice::unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugged = true;
    for (const auto& handle : m_handles) {
        m_dead.insert(handle.first);
    }
    // The driver's queue goes with the device; mapped memory stays with its mappings.
    m_streaming = false;
    releaseBuffersLocked();
}

// Only lets open succeed again; dead handles, the dropped buffers and the stopped stream stay as
// unplug left them.
void ScriptedDevice::replug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugged = false;
}

// Replaces any earlier fault for the same request. ioctl counts one down per call before it checks
// the handle, so closed and dead descriptors are hit too; a count of 0 or less never fires.
void ScriptedDevice::failIoctl(unsigned long request, int error, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[request] = {error, count};
}

std::vector<std::string> ScriptedDevice::journal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_journal;
}

void ScriptedDevice::clearJournal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_journal.clear();
}

bool ScriptedDevice::streaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streaming;
}

int ScriptedDevice::openHandles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_handles.size());
}

int ScriptedDevice::mappedBuffers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_mapped.size());
}

// An unknown id reads as 0, the same as a control whose value is 0.
int32_t ScriptedDevice::controlValue(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ScriptedControl& c : m_controls) {
        if (c.id == id) {
            return c.value;
        }
    }
    return 0;
}

v4l2_pix_format ScriptedDevice::current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pix;
}

// Returns whatever frameLocked makes for the current format, scripted frames included; the key
// flag is discarded.
std::vector<uint8_t> ScriptedDevice::jpegFrame(uint32_t sequence) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool key = false;
    return frameLocked(sequence, &key);
}

// NV12 takes 12 bits a pixel (640x360 gives 345600); every other format takes 16, which for MJPEG
// and H.264 is only the buffer size.
uint32_t ScriptedDevice::frameBytes(uint32_t pixelFormat, uint32_t width, uint32_t height)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_NV12:
        return width * height * 3 / 2;
    default:
        return width * height * 2; // raw YUYV, and the most a compressed frame may take
    }
}

// ---- DeviceIo -------------------------------------------------------------------------------------

int ScriptedDevice::open(const std::string& path, int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Descriptors are never reused; the stored flags are kept only for the handle's lifetime.
    if (path != m_path || m_unplugged) {
        return -ENOENT;
    }
    const int fd = m_nextFd++;
    m_handles[fd] = flags;
    return fd;
}

int ScriptedDevice::close(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_handles.erase(fd)) {
        return -EBADF;
    }
    m_dead.erase(fd);
    // Closing the owner stops the stream and frees ownership for another handle, while mapped
    // memory lives on in m_mapped; closing any other handle leaves the stream alone.
    if (m_owner == fd) {
        m_streaming = false;
        releaseBuffersLocked();
    }
    return 0;
}

void* ScriptedDevice::mmap(int fd, size_t length, int64_t offset, int* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto refuse = [error](int e) -> void* {
        if (error) {
            *error = e;
        }
        return nullptr;
    };
    if (!m_handles.count(fd)) {
        return refuse(EBADF);
    }
    if (m_unplugged || m_dead.count(fd)) {
        return refuse(ENODEV);
    }
    // QUERYBUF reports offsets as index times buffer size, so the offset must be a whole multiple
    // of that size and name an existing buffer. With 1843200-byte buffers, offset 3686400 maps
    // buffer 2 and offset 100 is EINVAL. length may be shorter than the buffer.
    const size_t stride = m_buffers.empty() ? 0 : m_buffers.front().memory->size();
    if (offset < 0 || stride == 0 || size_t(offset) % stride != 0 ||
        size_t(offset) / stride >= m_buffers.size() ||
        length > m_buffers[size_t(offset) / stride].memory->size()) {
        return refuse(EINVAL);
    }
    const auto& memory = m_buffers[size_t(offset) / stride].memory;
    // Keyed by address, so mapping the same buffer twice leaves one entry, and a single munmap
    // undoes both.
    m_mapped[memory->data()] = memory;
    return memory->data();
}

int ScriptedDevice::munmap(void* address, size_t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops the mapping's reference; the length is ignored, and an address mmap never returned is
    // EINVAL.
    return m_mapped.erase(address) ? 0 : -EINVAL;
}

int ScriptedDevice::poll(int fd, int)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_handles.count(fd)) {
        return POLLNVAL;
    }
    if (m_unplugged || m_dead.count(fd)) {
        return POLLERR | POLLHUP;
    }
    // vb2: a handle that does not stream has nothing to wait for.
    if (!m_streaming || m_owner != fd) {
        return POLLERR;
    }
    const bool done = std::any_of(m_buffers.begin(), m_buffers.end(),
                                  [](const Buffer& b) { return b.state == Buffer::Done; });
    // With auto delivery, the poll itself fills one queued buffer; the time-out is never waited
    // out, so with nothing ready this returns 0 at once.
    if (done || (m_autoDeliver && fillOneLocked())) {
        return POLLIN | POLLRDNORM;
    }
    return 0; // the time-out: nothing arrives unless pumped
}

int ScriptedDevice::ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int r;
    // An injected fault comes before every other check and is counted down once per call; its
    // entry is erased when the count reaches 0.
    auto fault = m_faults.find(request);
    if (fault != m_faults.end() && fault->second.second > 0) {
        r = -fault->second.first;
        if (--fault->second.second == 0) {
            m_faults.erase(fault);
        }
    } else if (!m_handles.count(fd)) {
        r = -EBADF;
    } else if (m_unplugged || m_dead.count(fd)) {
        r = -ENODEV;
    } else {
        r = ioctlLocked(fd, request, arg);
    }
    // REQBUFS logs the count left in the struct, which after success is the clamped count (REQBUFS
    // 1 is logged as "REQBUFS 2"); failures add the errno name, as in "STREAMON -> EINVAL".
    std::string entry = NameOf(request);
    if (request == VIDIOC_REQBUFS) {
        entry += " " + std::to_string(static_cast<v4l2_requestbuffers*>(arg)->count);
    }
    if (r < 0) {
        entry += " -> " + std::string(strerrorname_np(-r) ? strerrorname_np(-r) : "error");
    }
    m_journal.push_back(entry);
    return r;
}

} // namespace test
} // namespace v4l2
} // namespace trellis
