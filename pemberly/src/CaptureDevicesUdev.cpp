// The system's capture devices: V4L2 nodes that can capture video, and the ALSA PCM devices that
// capture sound, both from udev.
#include "CaptureDevices.h"

#include <libudev.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pemberly {
namespace {

// kMaxDevices caps the list entries visited per scan, counting entries that fail or are filtered
// out. kMaxText caps the bytes read from any udev string.
constexpr int kMaxDevices = 256;
constexpr int kMaxText = 255;

QString bounded(const char* text)
{
    // A null string gives an empty QString; text longer than 255 bytes is cut at 255.
    return text ? QString::fromUtf8(text, int(strnlen(text, kMaxText))) : QString();
}

// udev's v4l_id records the capabilities; a node it has not seen is asked directly.
bool canCapture(udev_device* dev, const char* node)
{
    // The property is a colon-separated list, so only the whole word capture matches.
    if (const char* caps = udev_device_get_property_value(dev, "ID_V4L_CAPABILITIES"))
        return std::strstr(caps, ":capture:") != nullptr;
    // The node is opened non-blocking and only for the capability query, then closed.
    const int fd = ::open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone rather than the
    // whole device, so a non-capture node of a capture device is left out.
    const uint32_t c = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (c & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// scan owns the udev context and releases each device right after visit, so visit must not keep
// the pointer.
template <typename Visit> void scan(const char* subsystem, Visit visit)
{
    udev* u = udev_new();
    if (!u)
        return;
    udev_enumerate* e = udev_enumerate_new(u);
    if (e) {
        udev_enumerate_add_match_subsystem(e, subsystem);
        udev_enumerate_scan_devices(e);
        int n = 0;
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it && n < kMaxDevices;
             it = udev_list_entry_get_next(it), ++n) {
            udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(it));
            if (!dev)
                continue;
            visit(dev);
            udev_device_unref(dev);
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
}

} // namespace

QVector<CaptureDevice> systemCaptureDevices(int kind)
{
    QVector<CaptureDevice> out;
    if (kind == AudioInput) {
        scan("sound", [&](udev_device* dev) {
            unsigned card = 0, device = 0;
            char dir = 0;
            const char* sysname = udev_device_get_sysname(dev);
            // "pcmC1D0c" parses to card 1, device 0 and direction 'c', which is kept. "pcmC1D0p"
            // is playback and is skipped, and "controlC0" fails the match.
            if (!sysname || std::sscanf(sysname, "pcmC%uD%u%c", &card, &device, &dir) != 3 || dir != 'c')
                return;
            udev_device* parent = udev_device_get_parent(dev); // the card
            const QString id = parent ? bounded(udev_device_get_sysattr_value(parent, "id")) : QString();
            CaptureDevice d;
            // A card id "PCH" gives "hw:CARD=PCH,DEV=0"; with no id the name becomes "hw:1,0".
            d.name = id.isEmpty() ? QString("hw:%1,%2").arg(card).arg(device)
                                  : QString("hw:CARD=%1,DEV=%2").arg(id).arg(device);
            d.friendlyName = bounded(udev_device_get_sysattr_value(dev, "id"));
            if (d.friendlyName.isEmpty())
                d.friendlyName = id;
            out.push_back(d);
        });
        return out;
    }
    scan("video4linux", [&](udev_device* dev) {
        const char* node = udev_device_get_devnode(dev);
        if (!node || !canCapture(dev, node))
            return;
        // name is the node path, such as /dev/video0, and friendlyName is the sysfs name
        // attribute.
        out.push_back(CaptureDevice{bounded(node), bounded(udev_device_get_sysattr_value(dev, "name"))});
    });
    return out;
}

} // namespace pemberly
