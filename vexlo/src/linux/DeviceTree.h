#pragma once
// What the Linux back end needs to know about the machine's devices, read through libudev in the
// product and written by hand in tests: one record per device node of a subsystem, with what the
// back end asks of its USB device.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexlo {
namespace linuxdev {

struct SysDevice
{
    std::string subsystem; // "video4linux", "block", "tty", "hidraw"
    std::string sysname;   // "video0", "sdb1", "ttyACM0", "hidraw2"
    std::string devnode;   // "/dev/video0"
    std::string devtype;   // "disk", "partition" for block devices
    dev_t devnum = 0;
    bool capture = false;   // video4linux: the node captures video
    bool removable = false; // block: the disk (or the partition's disk) is removable
    std::string disk;       // block partitions: the sysname of their disk
    std::string name;       // video4linux: the node's name
    std::string hidId;      // hidraw: HID_ID of the HID device, "0003:00000955:00006789"

    // The USB device the node belongs to.
    bool hasUsb = false;
    uint16_t usbVid = 0;
    uint16_t usbPid = 0;
    std::string usbSerial;
    std::vector<uint8_t> usbDescriptors; // device descriptor and configuration descriptors
};

class DeviceTree
{
public:
    virtual ~DeviceTree() = default;
    // The nodes of one subsystem in the system's order.
    virtual std::vector<SysDevice> devices(const std::string& subsystem) = 0;
};

std::shared_ptr<DeviceTree> makeUdevTree();

// The unit id of the extension unit with the camera's GUID among the USB descriptors; -1 when the
// device has none. Only class-specific descriptors of video-control interfaces are looked at.
int findExtensionUnit(const uint8_t* descriptors, size_t length);

// The first mount of one of the devices' whole file systems (root "/") in a /proc/self/mountinfo
// text: its mount point, and the device in `device`. A bind mount of a folder of the device is no
// mount of the device itself. "" when there is none.
std::string findMountPoint(const std::string& mountinfo, const std::vector<dev_t>& devices,
                           dev_t* device = nullptr);

// Whether the mount with this id in a /proc/self/mountinfo text mounts the device's whole file
// system (root "/").
bool mountsWholeDevice(const std::string& mountinfo, uint64_t mountId, dev_t device);

// Vendor and product of a HID_ID ("bus:vendor:product" in hexadecimal).
bool parseHidId(const std::string& hidId, uint16_t& vid, uint16_t& pid);

} // namespace linuxdev
} // namespace vexlo
