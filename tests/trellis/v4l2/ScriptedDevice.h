#pragma once
// A V4L2 capture node in a test's hands, in place of the kernel behind trellis::v4l2::DeviceIo. It
// follows the V4L2 streaming state machine as vb2 and uvcvideo do:
//  - any number of handles may open it; the first REQBUFS with a count makes its handle the owner of
//    the buffers, and every other handle gets EBUSY for REQBUFS, S_FMT, QBUF, DQBUF, STREAMON/OFF
//    until the owner releases them (REQBUFS 0 or close);
//  - S_FMT adjusts to the nearest format and size it has (it never refuses), EBUSY while buffers exist;
//    REQBUFS while streaming is EBUSY; QBUF of a queued buffer, DQBUF or STREAMON without buffers EINVAL;
//  - frames: with auto delivery (the default) a queued buffer fills whenever the node is polled or
//    dequeued, as a running camera's would; without it only pump() fills them, and a dequeue with
//    none filled is EAGAIN on a non-blocking handle (the back end opens none other);
//  - controls with ranges: integers clamped and rounded to their step, menus and unknown ids EINVAL,
//    read-only ones EACCES;
//  - unplug(): every call on an open handle is ENODEV, poll says POLLERR|POLLHUP, open ENOENT; mapped
//    buffers stay readable until unmapped, as the kernel keeps them; replug() opens it again.
// MJPEG frames are real JPEGs of usbsim's test pattern (optionally without Huffman tables, as UVC
// cameras send them), H.264 frames usbsim's pre-encoded loop, YUYV and NV12 the pattern converted.
// Thread-safe: one mutex over all of it.
#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "v4l2/DeviceIo.h"

namespace trellis {
namespace v4l2 {
namespace test {

struct ScriptedFormat
{
    uint32_t pixelFormat = V4L2_PIX_FMT_MJPEG;
    // V4L2_FRMSIZE_TYPE_DISCRETE: `sizes`; STEPWISE or CONTINUOUS: `range`.
    uint32_t sizeType = V4L2_FRMSIZE_TYPE_DISCRETE;
    std::vector<v4l2_frmsize_discrete> sizes;
    v4l2_frmsize_stepwise range{};
    // V4L2_FRMIVAL_TYPE_DISCRETE: `intervals` (shortest first, as drivers list them); else `intervalRange`.
    uint32_t intervalType = V4L2_FRMIVAL_TYPE_DISCRETE;
    std::vector<v4l2_fract> intervals;
    v4l2_frmival_stepwise intervalRange{};
};

struct ScriptedControl
{
    uint32_t id = 0;
    uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    uint32_t flags = 0;
    int32_t value = 0;
};

class ScriptedDevice final : public DeviceIo
{
public:
    explicit ScriptedDevice(std::string path = "/dev/video0");
    ~ScriptedDevice() override;

    // The node's answers; set before use.
    void setIdentity(const std::string& driver, const std::string& card, const std::string& busInfo,
                     uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
    void addFormat(const ScriptedFormat& format);
    void addControl(const ScriptedControl& control);
    // A typical UVC camera: MJPEG and YUYV at 640x360, 1280x720, 1920x1080 (30 and 15 fps), H.264 at
    // 1280x720, and brightness, contrast, white balance with its automatic switch, exposure with its
    // automatic menu.
    void addUvcDefaults();
    // Starts in this format and size (default: the first format's first size).
    void setCurrent(uint32_t pixelFormat, uint32_t width, uint32_t height);

    void setJpegWithoutHuffman(bool on);
    // Frames sent in turn, in place of the made ones, whatever the format (key: the buffer's key-frame
    // flag), such as an H.264 clip with a broken frame or a raw frame of the wrong length. An empty
    // list goes back to the made ones.
    void setFrames(std::vector<std::pair<std::vector<uint8_t>, bool>> frames);
    void setAutoDeliver(bool on);
    // Fills up to n queued buffers; returns how many.
    int pump(int n);
    void unplug();
    // Plugged back: the node opens again; handles from before the unplug stay dead (ENODEV).
    void replug();
    // The next `count` ioctls of this request fail with -error.
    void failIoctl(unsigned long request, int error, int count = 1);

    // What happened: every ioctl by name ("REQBUFS 4", "S_FMT", "STREAMON", ...) with its result.
    std::vector<std::string> journal() const;
    void clearJournal();
    bool streaming() const;
    int openHandles() const;
    int mappedBuffers() const;
    int32_t controlValue(uint32_t id) const;
    v4l2_pix_format current() const;
    // The JPEG bytes the node sends as frame `sequence` at the current size (for comparisons).
    std::vector<uint8_t> jpegFrame(uint32_t sequence) const;

    // DeviceIo
    int open(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(int fd, size_t length, int64_t offset, int* error) override;
    int munmap(void* address, size_t length) override;
    int poll(int fd, int timeoutMs) override;
    int close(int fd) override;

private:
    struct Buffer
    {
        std::shared_ptr<std::vector<uint8_t>> memory;
        enum State
        {
            Dequeued,
            Queued,
            Done
        } state = Dequeued;
        uint32_t bytesused = 0;
        uint32_t flags = 0;
        uint32_t sequence = 0;
    };

    int ioctlLocked(int fd, unsigned long request, void* arg);
    int enumFmtLocked(v4l2_fmtdesc* d) const;
    int enumSizesLocked(v4l2_frmsizeenum* e) const;
    int enumIntervalsLocked(v4l2_frmivalenum* e) const;
    int setFormatLocked(int fd, v4l2_format* f, bool apply);
    int reqbufsLocked(int fd, v4l2_requestbuffers* r);
    int qbufLocked(int fd, v4l2_buffer* b);
    int dqbufLocked(int fd, v4l2_buffer* b);
    int queryctrlLocked(v4l2_queryctrl* q) const;
    int setCtrlLocked(const v4l2_control* c);
    void fillBufferLocked(Buffer& b);
    void releaseBuffersLocked();
    bool fillOneLocked();
    const ScriptedFormat* formatLocked(uint32_t pixelFormat) const;
    std::vector<uint8_t> frameLocked(uint32_t sequence, bool* key) const;
    static uint32_t frameBytes(uint32_t pixelFormat, uint32_t width, uint32_t height);

    mutable std::mutex m_mutex;
    std::string m_path;
    v4l2_capability m_cap{};
    std::vector<ScriptedFormat> m_formats;
    std::vector<ScriptedControl> m_controls;
    v4l2_pix_format m_pix{};
    v4l2_fract m_interval{1, 30};
    bool m_noHuffman = false;
    std::vector<std::pair<std::vector<uint8_t>, bool>> m_scripted;
    bool m_autoDeliver = true;
    bool m_unplugged = false;
    std::set<int> m_dead; // handles opened before an unplug
    bool m_streaming = false;
    std::map<int, int> m_handles; // fd -> open flags
    int m_nextFd = 100;
    int m_owner = -1;
    std::vector<Buffer> m_buffers;
    // Mappings outlive the buffers they came from until they are unmapped.
    std::map<const void*, std::shared_ptr<std::vector<uint8_t>>> m_mapped;
    uint32_t m_sequence = 0;
    std::map<unsigned long, std::pair<int, int>> m_faults; // request -> (error, count)
    std::vector<std::string> m_journal;
    mutable std::map<std::pair<uint32_t, uint32_t>, std::vector<std::vector<uint8_t>>> m_jpegCache;
};

// Removes every DHT segment before the scan, as a UVC camera's MJPEG frame comes.
std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg);

} // namespace test
} // namespace v4l2
} // namespace trellis
