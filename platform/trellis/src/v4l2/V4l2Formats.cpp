// What a capture node is and which streams it offers: QUERYCAP, the format, size and interval lists
// turned into the SDK's capability table, and the current stream read and set.
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "v4l2/V4l2Node.h"

namespace trellis {
namespace v4l2 {

namespace {

// The SDK's stream types and the pixel formats that carry them; the first row of a type is the one
// asked for when the node lists several.
struct FormatRow
{
    int32_t streamType;
    uint32_t pixelFormat;
};
// Order matters: lookups by stream type take the first matching row, so MJPEG is preferred over
// JPEG, while both pixel formats map back to USB_STREAM_MJPEG.
constexpr FormatRow kFormats[] = {
    {USB_STREAM_MJPEG, V4L2_PIX_FMT_MJPEG}, {USB_STREAM_MJPEG, V4L2_PIX_FMT_JPEG},
    {USB_STREAM_H264, V4L2_PIX_FMT_H264},   {USB_STREAM_YUY2, V4L2_PIX_FMT_YUYV},
    {USB_STREAM_NV12, V4L2_PIX_FMT_NV12},
};

// Sizes offered from a stepwise or continuous size range, when they fit it.
struct Size
{
    uint32_t width;
    uint32_t height;
};
constexpr Size kCommonSizes[] = {{160, 120},   {320, 240},   {352, 288},   {640, 360},  {640, 480},
                                 {800, 600},   {960, 540},   {1024, 768},  {1280, 720}, {1280, 960},
                                 {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
// Rates offered from a stepwise or continuous interval range, when they fit it.
constexpr uint32_t kCommonRates[] = {60, 50, 30, 25, 24, 20, 15, 10, 5};

bool Fits(uint32_t value, uint32_t min, uint32_t max, uint32_t step)
{
    // A step of 0 or 1 accepts any value in [min, max] and avoids a modulo by zero. Example: 640
    // with min 160, max 1920, step 16 gives (640-160) % 16 = 0, so it fits.
    return value >= min && value <= max && (step <= 1 || (value - min) % step == 0);
}

// Asks VIDIOC_ENUM_FRAMESIZES by rising index; -errno goes to *error with an empty list, while an
// index past the end (-EINVAL) or no such ioctl (-ENOTTY) just ends the list.
std::vector<Size> SizesOf(DeviceIo& io, int fd, uint32_t pixelFormat, int* error)
{
    std::vector<Size> sizes;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmsizeenum e{};
        e.index = index;
        e.pixel_format = pixelFormat;
        const int r = io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e);
        if (r == -EINVAL || r == -ENOTTY) {
            break;
        }
        if (r < 0) {
            *error = r;
            return {};
        }
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({e.discrete.width, e.discrete.height});
            continue;
        }
        // Stepwise or continuous: one answer for the whole range.
        const v4l2_frmsize_stepwise& s = e.stepwise;
        // A continuous range is treated as a stepwise one with step 1, so every common size inside
        // the bounds fits.
        const uint32_t stepW = e.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_width;
        const uint32_t stepH = e.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_height;
        for (const Size& c : kCommonSizes) {
            if (Fits(c.width, s.min_width, s.max_width, stepW) &&
                Fits(c.height, s.min_height, s.max_height, stepH)) {
                sizes.push_back(c);
            }
        }
        // The range's maximum is always offered, unless it is already the last size added.
        // Example: 160x120 to 1280x800 gives the common sizes up to 1280x720, then 1280x800.
        if (sizes.empty() || sizes.back().width != s.max_width || sizes.back().height != s.max_height) {
            sizes.push_back({s.max_width, s.max_height});
        }
        // A stepwise or continuous answer describes the whole list, so index 0 is the only one
        // asked.
        break;
    }
    return sizes;
}

std::vector<uint32_t> RatesOf(DeviceIo& io, int fd, uint32_t pixelFormat, const Size& size, int* error)
{
    std::vector<uint32_t> rates;
    // The cap is checked only between indexes; the range branch below can add all of kCommonRates
    // in one pass.
    for (uint32_t index = 0; rates.size() < USB_FRAME_RATE_COUNT; ++index) {
        v4l2_frmivalenum e{};
        e.index = index;
        e.pixel_format = pixelFormat;
        e.width = size.width;
        e.height = size.height;
        const int r = io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e);
        if (r == -EINVAL || r == -ENOTTY) {
            break;
        }
        if (r < 0) {
            *error = r;
            return {};
        }
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // An interval of num/den seconds is den/num frames a second, rounded.
            if (e.discrete.numerator == 0 || e.discrete.denominator == 0) {
                // A zero numerator or denominator would divide by zero or give no rate, so that
                // entry is skipped and the next index is asked.
                continue;
            }
            // Adding numerator/2 before dividing rounds to the nearest rate: 1001/30000 gives
            // (30000 + 500) / 1001 = 30. A driver listing both 1/30 and 1001/30000 therefore
            // yields 30 once.
            const uint32_t fps = (e.discrete.denominator + e.discrete.numerator / 2) / e.discrete.numerator;
            if (fps > 0 && std::find(rates.begin(), rates.end(), fps) == rates.end()) {
                rates.push_back(fps);
            }
            continue;
        }
        // A range of intervals [min, max]: rate f fits when min <= 1/f <= max.
        const v4l2_fract& lo = e.stepwise.min;
        const v4l2_fract& hi = e.stepwise.max;
        for (uint32_t fps : kCommonRates) {
            // The products are widened to 64 bits so they cannot wrap. Example: range 1/60 to 1/5
            // with f = 30 gives 30 <= 60 and 30 >= 5, so 30 is offered; 60 and 5 fit too.
            if (uint64_t(lo.numerator) * fps <= lo.denominator &&
                uint64_t(hi.numerator) * fps >= hi.denominator) {
                rates.push_back(fps);
            }
        }
        // As with sizes, a range answer stands for the whole interval list.
        break;
    }
    return rates;
}

// The pixel formats the node lists, in its order; -errno in *error when it could not be asked.
std::vector<uint32_t> PixelFormatsOf(DeviceIo& io, int fd, int* error)
{
    std::vector<uint32_t> formats;
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc d{};
        d.index = index;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const int r = io.ioctl(fd, VIDIOC_ENUM_FMT, &d);
        // Only -EINVAL ends this list; -ENOTTY here is returned as an error, unlike in the size
        // and rate lists.
        if (r == -EINVAL) {
            break;
        }
        if (r < 0) {
            *error = r;
            return {};
        }
        formats.push_back(d.pixelformat);
    }
    return formats;
}

} // namespace

int QueryNode(DeviceIo& io, int fd, NodeInfo* info)
{
    v4l2_capability cap{};
    const int r = io.ioctl(fd, VIDIOC_QUERYCAP, &cap);
    if (r < 0) {
        return r;
    }
    // The capability strings are fixed-size arrays that need not end in a NUL; the copy stops at
    // the first NUL or at the array's end.
    auto text = [](const uint8_t* field, size_t size) {
        const void* end = std::memchr(field, 0, size);
        return std::string(reinterpret_cast<const char*>(field),
                           end ? static_cast<const uint8_t*>(end) - field : size);
    };
    // device_caps describes this node alone when V4L2_CAP_DEVICE_CAPS is set; otherwise
    // capabilities, which covers the whole device, is used.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // info may be null; the capability check below still runs.
    if (info) {
        info->driver = text(cap.driver, sizeof(cap.driver));
        info->card = text(cap.card, sizeof(cap.card));
        info->busInfo = text(cap.bus_info, sizeof(cap.bus_info));
        info->deviceCaps = caps;
    }
    const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // Both capture and streaming are required, so a node with read() only is refused.
    return (caps & needed) == needed ? 0 : -ENODEV;
}

uint32_t PixelFormatOfStreamType(int32_t streamType)
{
    for (const FormatRow& row : kFormats) {
        if (row.streamType == streamType) {
            return row.pixelFormat;
        }
    }
    return 0;
}

int32_t StreamTypeOfPixelFormat(uint32_t pixelFormat)
{
    for (const FormatRow& row : kFormats) {
        if (row.pixelFormat == pixelFormat) {
            return row.streamType;
        }
    }
    return 0;
}

int ReadVideoCaps(DeviceIo& io, int fd, UsbVideoCap* caps, int max)
{
    int error = 0;
    // Every format is listed first; a failure there ends the call before any entry is written.
    const std::vector<uint32_t> formats = PixelFormatsOf(io, fd, &error);
    if (error) {
        return error;
    }
    int count = 0;
    for (uint32_t pixelFormat : formats) {
        const int32_t type = StreamTypeOfPixelFormat(pixelFormat);
        // Formats without an SDK stream type add no entries.
        if (type == 0) {
            continue;
        }
        // A SizesOf failure leaves an empty list here and is returned by the check after this
        // loop.
        for (const Size& size : SizesOf(io, fd, pixelFormat, &error)) {
            const std::vector<uint32_t> rates = RatesOf(io, fd, pixelFormat, size, &error);
            if (error) {
                return error;
            }
            // A size without a rate would end the table early: it is left out.
            if (rates.empty() || count >= max) {
                continue;
            }
            UsbVideoCap& c = caps[count++];
            // Zeroing clears every field this code does not set, including unused rate slots.
            std::memset(&c, 0, sizeof(c));
            c.byStreamType = static_cast<int8_t>(type);
            c.dwWidth = static_cast<int32_t>(size.width);
            c.dwHeight = static_cast<int32_t>(size.height);
            c.dwFrameRateNum = static_cast<int32_t>(rates.size());
            for (size_t i = 0; i < rates.size(); ++i) {
                c.llFrameRate[i] = rates[i];
            }
        }
        if (error) {
            return error;
        }
    }
    return count;
}

int ReadVideoParam(DeviceIo& io, int fd, UsbVideoParam* param)
{
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const int r = io.ioctl(fd, VIDIOC_G_FMT, &f);
    if (r < 0) {
        return r;
    }
    std::memset(param, 0, sizeof(*param));
    // A current pixel format without an SDK type reads as stream type 0.
    param->dwStreamType = StreamTypeOfPixelFormat(f.fmt.pix.pixelformat);
    param->dwWidth = static_cast<int32_t>(f.fmt.pix.width);
    param->dwHeight = static_cast<int32_t>(f.fmt.pix.height);
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // dwFrameRate stays 0 when the node has no VIDIOC_G_PARM or reports a zero interval; the
    // rounding matches RatesOf.
    if (io.ioctl(fd, VIDIOC_G_PARM, &p) == 0 && p.parm.capture.timeperframe.numerator != 0) {
        const v4l2_fract& t = p.parm.capture.timeperframe;
        param->dwFrameRate = static_cast<int32_t>((t.denominator + t.numerator / 2) / t.numerator);
    }
    return 0;
}

int SetVideoParam(DeviceIo& io, int fd, const UsbVideoParam& param)
{
    // A frame rate of 0 is accepted and means the node's rate is left as it is.
    if (param.dwWidth <= 0 || param.dwHeight <= 0 || param.dwFrameRate < 0) {
        return -EINVAL;
    }
    int error = 0;
    const std::vector<uint32_t> listed = PixelFormatsOf(io, fd, &error);
    if (error) {
        return error;
    }
    uint32_t pixelFormat = 0;
    // The first row of the requested type that the node lists wins, so MJPEG is tried before JPEG.
    for (const FormatRow& row : kFormats) {
        if (row.streamType == param.dwStreamType &&
            std::find(listed.begin(), listed.end(), row.pixelFormat) != listed.end()) {
            pixelFormat = row.pixelFormat;
            break;
        }
    }
    if (pixelFormat == 0) {
        return -EINVAL;
    }
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(param.dwWidth);
    f.fmt.pix.height = static_cast<uint32_t>(param.dwHeight);
    f.fmt.pix.pixelformat = pixelFormat;
    // V4L2_FIELD_ANY leaves the field order to the driver; only format and size are checked
    // afterwards.
    f.fmt.pix.field = V4L2_FIELD_ANY;
    int r = io.ioctl(fd, VIDIOC_S_FMT, &f);
    if (r < 0) {
        return r;
    }
    // Drivers adjust a format they cannot deliver instead of refusing it; the SDK refuses it.
    if (f.fmt.pix.pixelformat != pixelFormat || f.fmt.pix.width != static_cast<uint32_t>(param.dwWidth) ||
        f.fmt.pix.height != static_cast<uint32_t>(param.dwHeight)) {
        // The adjusted format has already been applied to the node. Example: asking for 1280x720
        // and getting 1280x768 returns -EINVAL and leaves 1280x768 set.
        return -EINVAL;
    }
    if (param.dwFrameRate > 0) {
        v4l2_streamparm p{};
        p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // A rate of r frames a second is asked as an interval of 1/r seconds, for example 1/30 for
        // 30; the rate the driver picks is not read back.
        p.parm.capture.timeperframe.numerator = 1;
        p.parm.capture.timeperframe.denominator = static_cast<uint32_t>(param.dwFrameRate);
        r = io.ioctl(fd, VIDIOC_S_PARM, &p);
        // A node without a frame-rate control streams at its one rate.
        if (r < 0 && r != -ENOTTY) {
            return r;
        }
    }
    return 0;
}

} // namespace v4l2
} // namespace trellis
