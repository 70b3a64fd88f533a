// The device tree read through libudev.
#include "DeviceTree.h"

#include "CheckedOpen.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vexlo {
namespace linuxdev {
namespace {

// The USB descriptors file of a device is small; anything past this is not read.
constexpr size_t kMaxDescriptorBytes = 64 * 1024;

// Absent udev strings become "", so an absent attribute never equals a value such as "1".
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

uint16_t hexAttr(udev_device* dev, const char* name)
{
    const char* v = udev_device_get_sysattr_value(dev, name);
    // sysfs holds idVendor and idProduct as hex text, so base 16 is used. An absent attribute
    // gives 0.
    return v ? uint16_t(std::strtoul(v, nullptr, 16) & 0xFFFF) : 0;
}

std::vector<uint8_t> readDescriptors(udev_device* usb)
{
    std::string bytes;
    // The sysfs descriptors file holds the device descriptor followed by the configuration
    // descriptors, which is the input findExtensionUnit walks.
    readSmallFile(text(udev_device_get_syspath(usb)) + "/descriptors", bytes, kMaxDescriptorBytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool isCaptureNode(const std::string& devnode)
{
    const int fd = openChecked(devnode, O_RDWR | O_NONBLOCK, deviceNode());
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    bool capture = false;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while
        // capabilities covers the whole device. Single-planar and multi-planar capture both count.
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        capture = caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
    }
    ::close(fd);
    return capture;
}

class UdevTree final : public DeviceTree
{
public:
    // A new udev context is made for each call and released before returning. describe copies
    // every value into strings, so each device is unreferenced at once and the records hold no
    // udev pointers.
    std::vector<SysDevice> devices(const std::string& subsystem) override
    {
        std::vector<SysDevice> out;
        udev* u = udev_new();
        if (!u)
            return out;
        udev_enumerate* e = udev_enumerate_new(u);
        // If enumeration fails, the result is empty rather than an error.
        if (e && udev_enumerate_add_match_subsystem(e, subsystem.c_str()) >= 0 &&
            udev_enumerate_scan_devices(e) >= 0) {
            udev_list_entry* entry;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
            {
                udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
                if (!dev)
                    continue;
                out.push_back(describe(dev, subsystem));
                udev_device_unref(dev);
            }
        }
        if (e)
            udev_enumerate_unref(e);
        udev_unref(u);
        return out;
    }

private:
    static SysDevice describe(udev_device* dev, const std::string& subsystem)
    {
        SysDevice d;
        d.subsystem = subsystem;
        d.sysname = text(udev_device_get_sysname(dev));
        d.devnode = text(udev_device_get_devnode(dev));
        d.devtype = text(udev_device_get_devtype(dev));
        d.devnum = udev_device_get_devnum(dev);
        if (subsystem == "video4linux") {
            d.name = text(udev_device_get_sysattr_value(dev, "name"));
            d.capture = !d.devnode.empty() && isCaptureNode(d.devnode);
        } else if (subsystem == "block") {
            // The removable attribute lives on the disk, so a partition looks it up on its parent.
            // The parent is owned by the child device and is not unreferenced here.
            udev_device* disk = d.devtype == "partition" ? udev_device_get_parent(dev) : dev;
            d.removable = disk && text(udev_device_get_sysattr_value(disk, "removable")) == "1";
            if (disk && disk != dev)
                d.disk = text(udev_device_get_sysname(disk));
        } else if (subsystem == "hidraw") {
            if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr))
                d.hidId = text(udev_device_get_property_value(hid, "HID_ID"));
        }
        // Climbs to the usb_device ancestor. The descriptors are read only for video nodes, since
        // only the search for the camera's extension unit uses them.
        if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
            d.hasUsb = true;
            d.usbVid = hexAttr(usb, "idVendor");
            d.usbPid = hexAttr(usb, "idProduct");
            d.usbSerial = text(udev_device_get_sysattr_value(usb, "serial"));
            if (subsystem == "video4linux")
                d.usbDescriptors = readDescriptors(usb);
        }
        return d;
    }
};

} // namespace

std::shared_ptr<DeviceTree> makeUdevTree()
{
    return std::make_shared<UdevTree>();
}

} // namespace linuxdev
} // namespace vexlo
