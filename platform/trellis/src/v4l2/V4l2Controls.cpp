// The SDK's standard properties over V4L2 controls, with the driver's ranges, steps and defaults.
// Private parameters (3034/3041/3042) are no controls: a V4L2 camera does not carry them.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "v4l2/V4l2Node.h"

namespace trellis {
namespace v4l2 {

namespace {

// One row per property: its read command (the write is the next one), the control of its value, and
// the control that switches it to automatic with the values for on and off (0: no automatic mode).
struct PropertyRow
{
    uint32_t getCommand;
    uint32_t cid;
    uint32_t autoCid;
    int32_t autoOn;
    int32_t autoOff;
};
constexpr PropertyRow kProperties[] = {
    {USB_GET_BRIGHTNESS, V4L2_CID_BRIGHTNESS, 0, 0, 0},
    {USB_GET_CONTRAST, V4L2_CID_CONTRAST, 0, 0, 0},
    {USB_GET_SATURATION, V4L2_CID_SATURATION, 0, 0, 0},
    {USB_GET_SHARPNESS, V4L2_CID_SHARPNESS, 0, 0, 0},
    {USB_GET_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 1, 0},
    {USB_GET_TILT, V4L2_CID_TILT_ABSOLUTE, 0, 0, 0},
    {USB_GET_PAN, V4L2_CID_PAN_ABSOLUTE, 0, 0, 0},
    {USB_GET_ZOOM, V4L2_CID_ZOOM_ABSOLUTE, 0, 0, 0},
    // UVC cameras offer manual and aperture priority; full automatic is rare.
    {USB_GET_EXPOSURE, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY,
     V4L2_EXPOSURE_MANUAL},
    {USB_GET_FOCUS, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 1, 0},
    // Low-light compensation: the camera may lower the frame rate to expose longer.
    {USB_GET_LOW_LIGHT, V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0, 0, 0},
};

const PropertyRow* RowOf(uint32_t command)
{
    for (const PropertyRow& row : kProperties) {
        if (row.getCommand == command || row.getCommand + 1 == command) {
            return &row;
        }
    }
    return nullptr;
}

// QUERYCTRL of a control the node has and offers; -EINVAL when it has none.
int Query(DeviceIo& io, int fd, uint32_t cid, v4l2_queryctrl* q)
{
    std::memset(q, 0, sizeof(*q));
    q->id = cid;
    const int r = io.ioctl(fd, VIDIOC_QUERYCTRL, q);
    if (r < 0) {
        return r;
    }
    return (q->flags & V4L2_CTRL_FLAG_DISABLED) ? -EINVAL : 0;
}

int GetControl(DeviceIo& io, int fd, uint32_t cid, int32_t* value)
{
    v4l2_control c{};
    c.id = cid;
    const int r = io.ioctl(fd, VIDIOC_G_CTRL, &c);
    if (r == 0) {
        *value = c.value;
    }
    return r;
}

int SetControl(DeviceIo& io, int fd, uint32_t cid, int32_t value)
{
    v4l2_control c{};
    c.id = cid;
    c.value = value;
    return io.ioctl(fd, VIDIOC_S_CTRL, &c);
}

// A node without a control answers QUERYCTRL with EINVAL: the SDK's "not supported".
int Unsupported(int r)
{
    return r == -EINVAL ? -EOPNOTSUPP : r;
}

} // namespace

int ReadPropertyCaps(DeviceIo& io, int fd, UsbPropertyCap* caps)
{
    std::memset(caps, 0, sizeof(*caps));
    for (const PropertyRow& row : kProperties) {
        v4l2_queryctrl q;
        int r = Query(io, fd, row.cid, &q);
        if (r == -EINVAL) {
            continue;
        }
        if (r < 0) {
            return r;
        }
        tagUSB_PROPERTY& p = caps->struProperty[(row.getCommand - USB_GET_BRIGHTNESS) / 2];
        p.lMin = q.minimum;
        p.lMax = q.maximum;
        p.lStep = q.step;
        p.lDefault = q.default_value;
        p.byMode = 2;
        if (row.autoCid != 0) {
            v4l2_queryctrl a;
            r = Query(io, fd, row.autoCid, &a);
            if (r < 0 && r != -EINVAL) {
                return r;
            }
            if (r == 0) {
                p.byMode = 3;
            }
        }
    }
    return 0;
}

int GetProperty(DeviceIo& io, int fd, uint32_t command, tagUSB_VIDEO_PROPERTY* value)
{
    const PropertyRow* row = RowOf(command);
    if (!row || row->getCommand != command) {
        return -EOPNOTSUPP;
    }
    int32_t v = 0;
    int r = GetControl(io, fd, row->cid, &v);
    if (r < 0) {
        return Unsupported(r);
    }
    uint8_t mode = 2;
    if (row->autoCid != 0) {
        int32_t a = row->autoOff;
        r = GetControl(io, fd, row->autoCid, &a);
        if (r < 0 && r != -EINVAL) {
            return r;
        }
        mode = (r == 0 && a != row->autoOff) ? 1 : 2;
    }
    std::memset(value, 0, sizeof(*value));
    value->lValue = v;
    value->byMode = mode;
    return 0;
}

int SetProperty(DeviceIo& io, int fd, uint32_t command, const tagUSB_VIDEO_PROPERTY& value)
{
    const PropertyRow* row = RowOf(command);
    if (!row || row->getCommand + 1 != command) {
        return -EOPNOTSUPP;
    }
    v4l2_queryctrl q;
    int r = Query(io, fd, row->cid, &q);
    if (r < 0) {
        return Unsupported(r);
    }
    if (value.byMode == 1) {
        // The camera picks the value itself; the one sent is not a manual value and is not checked.
        if (row->autoCid == 0) {
            return -ERANGE;
        }
        r = SetControl(io, fd, row->autoCid, row->autoOn);
        if (r == -EINVAL && row->autoCid == V4L2_CID_EXPOSURE_AUTO) {
            r = SetControl(io, fd, row->autoCid, V4L2_EXPOSURE_AUTO);
        }
        return r == -EINVAL ? -ERANGE : r;
    }
    // Drivers clamp an integer out of range; the SDK refuses it, as for the simulated cameras.
    if (value.lValue < q.minimum || value.lValue > q.maximum) {
        return -ERANGE;
    }
    if (row->autoCid != 0) {
        v4l2_queryctrl a;
        r = Query(io, fd, row->autoCid, &a);
        if (r == 0) {
            r = SetControl(io, fd, row->autoCid, row->autoOff);
        }
        if (r < 0 && r != -EINVAL) {
            return r;
        }
    }
    return SetControl(io, fd, row->cid, value.lValue);
}

} // namespace v4l2
} // namespace trellis
