// The scripted node's ioctls: formats, buffers, streaming and controls (ScriptedDevice.h).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ScriptedDevice.h"
#include "usbsim/UsbStream.h"

namespace trellis {
namespace v4l2 {
namespace test {

namespace {

// Requested buffer counts are clamped to kMinBuffers..kMaxBuffers, each buffer is rounded up to
// whole kPage pages, and generated frames cycle through kLoopFrames pictures per format and size.
constexpr uint32_t kMinBuffers = 2;
constexpr uint32_t kMaxBuffers = 32;
constexpr uint32_t kLoopFrames = 4;
constexpr size_t kPage = 4096;

// Decides V4L2_FMT_FLAG_COMPRESSED in ENUM_FMT; only these three formats count as compressed.
bool Compressed(uint32_t pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG ||
           pixelFormat == V4L2_PIX_FMT_H264;
}

// Clamps, rounds to the nearest step counted from min (a half rounds up), then clamps again
// because rounding can pass max. With v 1000, min 160, max 1920 and step 16: 160 + (840 + 8) / 16
// * 16 = 1008. A step of 0 or 1 only clamps.
uint32_t RoundToRange(uint32_t v, uint32_t min, uint32_t max, uint32_t step)
{
    v = std::clamp(v, min, max);
    if (step > 1) {
        v = min + (v - min + step / 2) / step * step;
        v = std::min(v, max);
    }
    return v;
}

} // namespace

// Returns the first format with this fourcc, or nullptr when none has it.
const ScriptedFormat* ScriptedDevice::formatLocked(uint32_t pixelFormat) const
{
    for (const ScriptedFormat& f : m_formats) {
        if (f.pixelFormat == pixelFormat) {
            return &f;
        }
    }
    return nullptr;
}

int ScriptedDevice::ioctlLocked(int fd, unsigned long request, void* arg)
{
    // busy means another handle owns the buffers. REQBUFS, QBUF, DQBUF, STREAMON/OFF and S_PARM
    // refuse with EBUSY on it; S_FMT refuses whenever buffers exist, whoever asks; the query
    // ioctls ignore ownership.
    const bool busy = m_owner != -1 && m_owner != fd;
    switch (request) {
    case VIDIOC_QUERYCAP:
        *static_cast<v4l2_capability*>(arg) = m_cap;
        return 0;
    case VIDIOC_ENUM_FMT:
        return enumFmtLocked(static_cast<v4l2_fmtdesc*>(arg));
    case VIDIOC_ENUM_FRAMESIZES:
        return enumSizesLocked(static_cast<v4l2_frmsizeenum*>(arg));
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return enumIntervalsLocked(static_cast<v4l2_frmivalenum*>(arg));
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            return -EINVAL;
        }
        f->fmt.pix = m_pix;
        return 0;
    }
    case VIDIOC_TRY_FMT:
        return setFormatLocked(fd, static_cast<v4l2_format*>(arg), false);
    case VIDIOC_S_FMT:
        return setFormatLocked(fd, static_cast<v4l2_format*>(arg), true);
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            return -EINVAL;
        }
        if (request == VIDIOC_S_PARM) {
            if (busy || m_streaming) {
                return -EBUSY;
            }
            // The nearest interval the current format lists.
            const v4l2_fract want = p->parm.capture.timeperframe;
            const ScriptedFormat* f = formatLocked(m_pix.pixelformat);
            // Intervals are compared as seconds per frame: a request for 1/12 (0.083 s) against
            // 1/30 and 1/15 picks 1/15. A zero numerator or denominator, or a format without
            // discrete intervals, leaves the interval unchanged and still succeeds.
            if (f && want.numerator && want.denominator && !f->intervals.empty()) {
                const double w = double(want.numerator) / want.denominator;
                m_interval = *std::min_element(f->intervals.begin(), f->intervals.end(),
                                               [w](const v4l2_fract& a, const v4l2_fract& b) {
                                                   return std::abs(double(a.numerator) / a.denominator - w) <
                                                          std::abs(double(b.numerator) / b.denominator - w);
                                               });
            }
        }
        // G_PARM and S_PARM both answer with the interval now in effect, so an S_PARM caller reads
        // back what it got.
        std::memset(&p->parm, 0, sizeof(p->parm));
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = m_interval;
        return 0;
    }
    case VIDIOC_REQBUFS:
        return busy ? -EBUSY : reqbufsLocked(fd, static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= m_buffers.size()) {
            return -EINVAL;
        }
        const Buffer& buffer = m_buffers[b->index];
        b->memory = V4L2_MEMORY_MMAP;
        b->length = static_cast<uint32_t>(buffer.memory->size());
        // The same index-times-size scheme that mmap decodes.
        b->m.offset = static_cast<uint32_t>(b->index * buffer.memory->size());
        b->flags = buffer.state == Buffer::Queued ? V4L2_BUF_FLAG_QUEUED
                                                  : (buffer.state == Buffer::Done ? V4L2_BUF_FLAG_DONE : 0);
        b->bytesused = buffer.bytesused;
        return 0;
    }
    case VIDIOC_QBUF:
        return busy ? -EBUSY : qbufLocked(fd, static_cast<v4l2_buffer*>(arg));
    case VIDIOC_DQBUF:
        return busy ? -EBUSY : dqbufLocked(fd, static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        // The argument of STREAMON and STREAMOFF is the buffer type as an int.
        if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            return -EINVAL;
        }
        if (busy) {
            return -EBUSY;
        }
        if (request == VIDIOC_STREAMON) {
            // A second STREAMON succeeds; STREAMOFF keeps the buffers and their owner and only
            // stops the stream.
            if (m_buffers.empty()) {
                return -EINVAL;
            }
            m_streaming = true;
            return 0;
        }
        // Stream off hands every buffer back to the application, filled or not.
        m_streaming = false;
        for (Buffer& b : m_buffers) {
            b.state = Buffer::Dequeued;
        }
        return 0;
    }
    case VIDIOC_QUERYCTRL:
        return queryctrlLocked(static_cast<v4l2_queryctrl*>(arg));
    case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        for (const ScriptedControl& sc : m_controls) {
            if (sc.id == c->id) {
                // A write-only control cannot be read; an unknown id is EINVAL.
                if (sc.flags & V4L2_CTRL_FLAG_WRITE_ONLY) {
                    return -EACCES;
                }
                c->value = sc.value;
                return 0;
            }
        }
        return -EINVAL;
    }
    case VIDIOC_S_CTRL:
        return setCtrlLocked(static_cast<const v4l2_control*>(arg));
    default:
        // ENOTTY is the kernel's answer to a request the driver does not know.
        return -ENOTTY;
    }
}

int ScriptedDevice::enumFmtLocked(v4l2_fmtdesc* d) const
{
    if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= m_formats.size()) {
        return -EINVAL;
    }
    const uint32_t index = d->index;
    // The struct is cleared, so index and type are written back afterwards.
    std::memset(d, 0, sizeof(*d));
    d->index = index;
    d->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    d->pixelformat = m_formats[index].pixelFormat;
    d->flags = Compressed(d->pixelformat) ? V4L2_FMT_FLAG_COMPRESSED : 0;
    // The description is the fourcc's four bytes as text, e.g. "MJPG" for MJPEG.
    std::snprintf(reinterpret_cast<char*>(d->description), sizeof(d->description), "%.4s",
                  reinterpret_cast<const char*>(&d->pixelformat));
    return 0;
}

int ScriptedDevice::enumSizesLocked(v4l2_frmsizeenum* e) const
{
    const ScriptedFormat* f = formatLocked(e->pixel_format);
    if (!f) {
        return -EINVAL;
    }
    if (f->sizeType == V4L2_FRMSIZE_TYPE_DISCRETE) {
        if (e->index >= f->sizes.size()) {
            return -EINVAL;
        }
        e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        e->discrete = f->sizes[e->index];
        return 0;
    }
    // A stepwise or continuous range is reported as a single entry at index 0, typed from the
    // format.
    if (e->index != 0) {
        return -EINVAL;
    }
    e->type = f->sizeType;
    e->stepwise = f->range;
    return 0;
}

int ScriptedDevice::enumIntervalsLocked(v4l2_frmivalenum* e) const
{
    const ScriptedFormat* f = formatLocked(e->pixel_format);
    if (!f) {
        return -EINVAL;
    }
    bool sizeListed = false;
    if (f->sizeType == V4L2_FRMSIZE_TYPE_DISCRETE) {
        sizeListed = std::any_of(f->sizes.begin(), f->sizes.end(), [e](const v4l2_frmsize_discrete& s) {
            return s.width == e->width && s.height == e->height;
        });
    } else {
        // A range only checks the bounds here, not the step, so 641 passes a 640..1920 range with
        // step 16.
        sizeListed = e->width >= f->range.min_width && e->width <= f->range.max_width &&
                     e->height >= f->range.min_height && e->height <= f->range.max_height;
    }
    if (!sizeListed) {
        return -EINVAL;
    }
    if (f->intervalType == V4L2_FRMIVAL_TYPE_DISCRETE) {
        if (e->index >= f->intervals.size()) {
            return -EINVAL;
        }
        e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e->discrete = f->intervals[e->index];
        return 0;
    }
    if (e->index != 0) {
        return -EINVAL;
    }
    e->type = f->intervalType;
    e->stepwise = f->intervalRange;
    return 0;
}

// TRY_FMT takes the same path with apply false, so it never gets EBUSY and changes nothing.
int ScriptedDevice::setFormatLocked(int fd, v4l2_format* f, bool apply)
{
    if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || m_formats.empty()) {
        return -EINVAL;
    }
    // The format may not change under buffers that exist (vb2_is_busy).
    if (apply && (m_owner != -1 || m_streaming)) {
        return -EBUSY;
    }
    (void)fd;
    // A format the node does not have becomes its first one; the size the nearest it has.
    const ScriptedFormat* format = formatLocked(f->fmt.pix.pixelformat);
    if (!format) {
        format = &m_formats.front();
    }
    uint32_t w = f->fmt.pix.width;
    uint32_t h = f->fmt.pix.height;
    if (format->sizeType == V4L2_FRMSIZE_TYPE_DISCRETE) {
        // Nearest by the sum of the width and height differences: 1000x600 against 640x360,
        // 1280x720 and 1920x1080 gives 600, 400 and 1400, so 1280x720; a tie goes to the size
        // listed first.
        const auto best =
            std::min_element(format->sizes.begin(), format->sizes.end(),
                             [w, h](const v4l2_frmsize_discrete& a, const v4l2_frmsize_discrete& b) {
                                 auto d = [w, h](const v4l2_frmsize_discrete& s) {
                                     return std::abs(int64_t(s.width) - w) + std::abs(int64_t(s.height) - h);
                                 };
                                 return d(a) < d(b);
                             });
        w = best->width;
        h = best->height;
    } else {
        const v4l2_frmsize_stepwise& r = format->range;
        const bool continuous = format->sizeType == V4L2_FRMSIZE_TYPE_CONTINUOUS;
        w = RoundToRange(w, r.min_width, r.max_width, continuous ? 1 : r.step_width);
        h = RoundToRange(h, r.min_height, r.max_height, continuous ? 1 : r.step_height);
    }
    v4l2_pix_format& pix = f->fmt.pix;
    std::memset(&pix, 0, sizeof(pix));
    pix.pixelformat = format->pixelFormat;
    pix.width = w;
    pix.height = h;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline =
        pix.pixelformat == V4L2_PIX_FMT_YUYV ? w * 2 : (pix.pixelformat == V4L2_PIX_FMT_NV12 ? w : 0);
    pix.sizeimage = frameBytes(pix.pixelformat, w, h);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    if (apply) {
        m_pix = pix;
        // A new format also resets the interval to its first listed one, the shortest.
        if (!format->intervals.empty()) {
            m_interval = format->intervals.front();
        }
    }
    return 0;
}

int ScriptedDevice::reqbufsLocked(int fd, v4l2_requestbuffers* r)
{
    if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) {
        return -EINVAL;
    }
    if (m_streaming) {
        return -EBUSY;
    }
    // The old buffers go before the count is checked, so REQBUFS 0 frees the buffers and gives up
    // ownership.
    releaseBuffersLocked();
    if (r->count == 0) {
        return 0;
    }
    r->count = std::clamp(r->count, kMinBuffers, kMaxBuffers);
    // sizeimage rounded up to whole pages: MJPEG at 640x360 has sizeimage 460800, which is 112.5
    // pages, so each buffer is 113 pages, 462848 bytes. A sizeimage of 0 gives empty buffers,
    // which mmap refuses.
    const size_t length = (m_pix.sizeimage + kPage - 1) / kPage * kPage;
    for (uint32_t i = 0; i < r->count; ++i) {
        Buffer b;
        b.memory = std::make_shared<std::vector<uint8_t>>(length);
        m_buffers.push_back(std::move(b));
    }
    r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    m_owner = fd;
    return 0;
}

void ScriptedDevice::releaseBuffersLocked()
{
    // Mapped memory stays with its mapping (m_mapped) until unmapped.
    m_buffers.clear();
    m_owner = -1;
}

int ScriptedDevice::qbufLocked(int fd, v4l2_buffer* b)
{
    // Only a dequeued buffer may be queued; queueing works whether or not the stream is on.
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP ||
        b->index >= m_buffers.size() || m_buffers[b->index].state != Buffer::Dequeued) {
        return -EINVAL;
    }
    (void)fd;
    m_buffers[b->index].state = Buffer::Queued;
    b->flags = (b->flags & ~V4L2_BUF_FLAG_DONE) | V4L2_BUF_FLAG_QUEUED;
    return 0;
}

int ScriptedDevice::dqbufLocked(int fd, v4l2_buffer* b)
{
    (void)fd;
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || !m_streaming) {
        return -EINVAL;
    }
    // Filled buffers come back in the order they were filled: by sequence.
    auto done = [this]() {
        Buffer* first = nullptr;
        for (Buffer& x : m_buffers) {
            if (x.state == Buffer::Done && (!first || x.sequence < first->sequence)) {
                first = &x;
            }
        }
        return first;
    };
    Buffer* buffer = done();
    // With auto delivery, a dequeue with nothing filled fills one queued buffer first; without it,
    // or with none queued, the result is EAGAIN.
    if (!buffer && m_autoDeliver && fillOneLocked()) {
        buffer = done();
    }
    if (!buffer) {
        return -EAGAIN;
    }
    buffer->state = Buffer::Dequeued;
    const uint32_t index = static_cast<uint32_t>(buffer - m_buffers.data());
    std::memset(b, 0, sizeof(*b));
    b->index = index;
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    b->bytesused = buffer->bytesused;
    b->flags = buffer->flags | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    b->field = V4L2_FIELD_NONE;
    b->sequence = buffer->sequence;
    b->length = static_cast<uint32_t>(buffer->memory->size());
    b->m.offset = static_cast<uint32_t>(index * buffer->memory->size());
    // The timestamp is the sequence times the frame interval: sequence 45 at 1/30 gives 1500000
    // us, which is 1 s and 500000 us.
    const uint64_t us =
        uint64_t(buffer->sequence) * 1000000u * m_interval.numerator / std::max(1u, m_interval.denominator);
    b->timestamp.tv_sec = static_cast<time_t>(us / 1000000u);
    b->timestamp.tv_usec = static_cast<suseconds_t>(us % 1000000u);
    return 0;
}

bool ScriptedDevice::fillOneLocked()
{
    // The driver fills buffers in the order they were queued; the lowest index stands in for it.
    for (Buffer& b : m_buffers) {
        if (b.state == Buffer::Queued) {
            fillBufferLocked(b);
            return true;
        }
    }
    return false;
}

void ScriptedDevice::fillBufferLocked(Buffer& b)
{
    bool key = false;
    // m_sequence only ever grows here; STREAMOFF and REQBUFS do not reset it, and a frame marked
    // as an error still uses up a number.
    const std::vector<uint8_t> frame = frameLocked(m_sequence, &key);
    b.sequence = m_sequence++;
    b.state = Buffer::Done;
    b.flags = key ? V4L2_BUF_FLAG_KEYFRAME : 0;
    if (frame.empty() || frame.size() > b.memory->size()) {
        // uvcvideo marks a frame it could not take whole as corrupted.
        b.flags |= V4L2_BUF_FLAG_ERROR;
        b.bytesused = 0;
        return;
    }
    std::memcpy(b.memory->data(), frame.data(), frame.size());
    b.bytesused = static_cast<uint32_t>(frame.size());
}

std::vector<uint8_t> ScriptedDevice::frameLocked(uint32_t sequence, bool* key) const
{
    const uint32_t w = m_pix.width;
    const uint32_t h = m_pix.height;
    // Frames per second as a whole number: 1/30 gives 30 and 1001/30000 gives 29; an interval with
    // a zero numerator falls back to 30.
    const uint32_t fps = m_interval.numerator ? m_interval.denominator / m_interval.numerator : 30;
    if (!m_scripted.empty()) {
        // Scripted frames take precedence over every format and repeat by sequence modulo their
        // count.
        const auto& f = m_scripted[sequence % m_scripted.size()];
        *key = f.second;
        return f.first;
    }
    if (m_pix.pixelformat == V4L2_PIX_FMT_H264) {
        const auto loop =
            usbsim::GetEncodedLoop(QStringLiteral("Scripted Camera"),
                                   usbsim::VideoMode{USB_STREAM_H264, int32_t(w), int32_t(h), int32_t(fps)});
        // No loop, or an empty one, gives an empty frame, which fillBufferLocked marks as an
        // error.
        if (!loop || loop->frames.empty()) {
            return {};
        }
        const usbsim::EncodedFrame& f = loop->frames[sequence % loop->frames.size()];
        *key = f.key;
        return f.data;
    }
    *key = true;
    // The cache is mutable so that this const method can fill it. Its key is the format plus width
    // << 16 | height, without the rate, so pictures made at the first rate are reused after
    // S_PARM.
    auto& frames = m_jpegCache[{m_pix.pixelformat, w << 16 | h}];
    if (frames.empty()) {
        const int32_t type =
            m_pix.pixelformat == V4L2_PIX_FMT_YUYV
                ? USB_STREAM_YUY2
                : (m_pix.pixelformat == V4L2_PIX_FMT_NV12 ? USB_STREAM_NV12 : USB_STREAM_MJPEG);
        const usbsim::VideoMode mode{type, int32_t(w), int32_t(h), int32_t(fps)};
        for (uint32_t i = 0; i < kLoopFrames; ++i) {
            // Each picture is rendered at i * 1000 / fps milliseconds into the pattern.
            const QImage picture = usbsim::RenderTestPattern(QStringLiteral("Scripted Camera"), mode,
                                                             int64_t(i) * 1000 / std::max(1u, fps), i);
            // A pattern that could not be converted leaves an empty frame, which the tests reading it see.
            std::vector<uint8_t> bytes;
            if (type == USB_STREAM_YUY2) {
                (void)usbsim::ConvertToYuy2(picture, &bytes);
            } else if (type == USB_STREAM_NV12) {
                (void)usbsim::ConvertToNv12(picture, &bytes);
            } else {
                (void)usbsim::EncodeJpeg(picture, 80, &bytes);
            }
            frames.push_back(std::move(bytes));
        }
    }
    const std::vector<uint8_t>& frame = frames[sequence % frames.size()];
    // Only MJPEG and JPEG frames lose their tables; the cached frame itself is kept whole, and a
    // stripped copy is returned.
    if (m_noHuffman && m_pix.pixelformat != V4L2_PIX_FMT_YUYV && m_pix.pixelformat != V4L2_PIX_FMT_NV12) {
        return StripHuffmanTables(frame);
    }
    return frame;
}

int ScriptedDevice::queryctrlLocked(v4l2_queryctrl* q) const
{
    // NEXT_CTRL asks for the first control with an id above the given one, which relies on
    // m_controls being sorted; the NEXT_COMPOUND bit is removed and otherwise ignored. An id of 0
    // with NEXT_CTRL returns the first control.
    const bool next = (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
    const uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    for (const ScriptedControl& c : m_controls) {
        if (next ? c.id > id : c.id == id) {
            std::memset(q, 0, sizeof(*q));
            q->id = c.id;
            q->type = c.type;
            std::snprintf(reinterpret_cast<char*>(q->name), sizeof(q->name), "control %08x", c.id);
            q->minimum = c.minimum;
            q->maximum = c.maximum;
            q->step = c.step;
            q->default_value = c.defaultValue;
            q->flags = c.flags;
            return 0;
        }
    }
    return -EINVAL;
}

int ScriptedDevice::setCtrlLocked(const v4l2_control* c)
{
    for (ScriptedControl& sc : m_controls) {
        if (sc.id != c->id) {
            continue;
        }
        // A disabled control is refused with EACCES, just like a read-only one.
        if (sc.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_DISABLED)) {
            return -EACCES;
        }
        // A menu value is checked against the range only, and an out-of-range value is EINVAL
        // rather than clamped.
        if (sc.type == V4L2_CTRL_TYPE_MENU) {
            if (c->value < sc.minimum || c->value > sc.maximum) {
                return -EINVAL;
            }
            sc.value = c->value;
            return 0;
        }
        // Integers and booleans: clamped into range and rounded to the step, as v4l2-ctrls does.
        int64_t v = std::clamp<int64_t>(c->value, sc.minimum, sc.maximum);
        const int64_t step = std::max(1, sc.step);
        // White balance temperature (2800..6500, step 10) set to 4604 becomes 2800 + (1804 + 5) /
        // 10 * 10 = 4600; a boolean set to 5 becomes 1. The final min keeps the rounding from
        // passing the maximum.
        v = sc.minimum + (v - sc.minimum + step / 2) / step * step;
        sc.value = static_cast<int32_t>(std::min<int64_t>(v, sc.maximum));
        return 0;
    }
    return -EINVAL;
}

} // namespace test
} // namespace v4l2
} // namespace trellis
