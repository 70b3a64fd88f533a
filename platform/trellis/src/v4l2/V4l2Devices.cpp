// Enumeration of the machine's USB cameras through libudev.
#include "v4l2/V4l2Devices.h"
#include "keelson/UdevAttribute.h"

#include <libudev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trellis {
namespace v4l2 {

namespace {

// Limits the udev entries examined, skipped ones included, not the cameras kept.
constexpr int kMaxNodes = 64;
// The interface class GUID of a video capture interface: the path ends as a camera's does.
constexpr const char* kCameraClass = "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";

// The low 16 bits as four upper-case hex digits: 0x46D gives "046D".
std::string Hex4(uint32_t v)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", v & 0xFFFF);
    return buffer;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The trailing digits of a node path: "/dev/video10" gives "10", a path without trailing digits
// gives "".
std::string NodeNumber(const std::string& devnode)
{
    const size_t digits = devnode.find_last_not_of("0123456789");
    return devnode.substr(digits == std::string::npos ? 0 : digits + 1);
}

} // namespace

// vid 0x46D, pid 0x825, interface 0 and name "1-3:1.0" give "USB\VID_046D&PID_0825&MI_00\1-3:1.0";
// the interface number keeps its low 8 bits as two hex digits.
std::string UsbInterfaceInstanceId(uint32_t vid, uint32_t pid, uint32_t interfaceNumber,
                                   const std::string& interfaceName)
{
    char mi[8];
    std::snprintf(mi, sizeof mi, "%02X", interfaceNumber & 0xFF);
    return "USB\\VID_" + Hex4(vid) + "&PID_" + Hex4(pid) + "&MI_" + mi + "\\" + Upper(interfaceName);
}

std::string UsbDeviceInstanceId(uint32_t vid, uint32_t pid, const std::string& usbDevice)
{
    return "USB\\VID_" + Hex4(vid) + "&PID_" + Hex4(pid) + "\\" + Upper(usbDevice);
}

std::string CameraNode::path() const
{
    std::string id = UsbInterfaceInstanceId(vid, pid, interfaceNumber, interfaceName);
    // "USB\VID_..\1-3:1.0" -> "\\?\usb#vid_..#1-3:1.0#{class}\global", the form of an interface path.
    for (char& c : id) {
        if (c == '\\') {
            c = '#';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The class suffix is appended after the conversion, so its own characters are kept as
    // written.
    return "\\\\?\\" + id + kCameraClass;
}

std::string CameraNode::parentId() const
{
    return UsbDeviceInstanceId(vid, pid, usbDevice);
}

// Returns false and leaves *node unchanged for a node with no device path, without capture in its
// udev capabilities, or not on a USB function.
bool CameraNodeOf(udev_device* device, CameraNode* node)
{
    const char* devnode = udev_device_get_devnode(device);
    if (!devnode) {
        return false;
    }
    // udev's v4l_id rule says what the node can do; a metadata node has no ":capture:".
    const char* caps = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
    if (!caps || !std::strstr(caps, ":capture:")) {
        return false;
    }
    keelson::UsbFunction usb;
    if (!keelson::UdevUsbFunctionOf(device, &usb)) {
        return false;
    }
    CameraNode n;
    n.devnode = std::string(devnode, strnlen(devnode, 255));
    n.vid = usb.vid;
    n.pid = usb.pid;
    n.bcd = usb.bcd;
    n.serial = std::move(usb.serial);
    n.manufacturer = std::move(usb.manufacturer);
    // Without a USB product string the node's sysfs "name" attribute, up to 31 characters, is the
    // name.
    n.name = usb.product.empty() ? keelson::UdevAttribute(device, "name", 31) : std::move(usb.product);
    n.interfaceNumber = usb.interfaceNumber;
    n.interfaceName = std::move(usb.interfaceName);
    n.usbDevice = std::move(usb.device);
    *node = std::move(n);
    return true;
}

// An empty list when udev cannot be created; every device, the enumeration and udev are released
// before the list is sorted.
std::vector<CameraNode> ListCameraNodes()
{
    std::vector<CameraNode> nodes;
    udev* u = udev_new();
    if (!u) {
        return nodes;
    }
    if (udev_enumerate* e = udev_enumerate_new(u)) {
        udev_enumerate_add_match_subsystem(e, "video4linux");
        udev_enumerate_scan_devices(e);
        int seen = 0;
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it && seen < kMaxNodes;
             it = udev_list_entry_get_next(it), ++seen) {
            if (udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(it))) {
                CameraNode node;
                if (CameraNodeOf(dev, &node)) {
                    nodes.push_back(std::move(node));
                }
                udev_device_unref(dev);
            }
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    // /dev/video2 before /dev/video10.
    std::sort(nodes.begin(), nodes.end(), [](const CameraNode& a, const CameraNode& b) {
        const std::string na = NodeNumber(a.devnode);
        const std::string nb = NodeNumber(b.devnode);
        // Shorter digit strings come first, and strings of equal length compare in numeric order;
        // a node without a number sorts before all numbered ones.
        return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
    });
    return nodes;
}

} // namespace v4l2
} // namespace trellis
