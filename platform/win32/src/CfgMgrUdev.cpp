// The configuration manager's lookups for the machine's own USB devices, through libudev.
#include "CfgMgrUdev.h"

#include <libudev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {
namespace detail {

namespace {

// Fields read out of an instance id by Parse: vid and pid are compared with udev's idVendor and
// idProduct, and sysname is the kernel name looked up in the usb subsystem.
struct UsbIds
{
    unsigned vid = 0;
    unsigned pid = 0;
    int interfaceNumber = -1; // -1: the id names a USB device
    std::string sysname;
};

// "USB\VID_xxxx&PID_xxxx[&MI_xx]\<kernel name>"; false for any other form.
bool Parse(const std::string& id, UsbIds* out)
{
    unsigned vid = 0;
    unsigned pid = 0;
    unsigned mi = 0;
    int used = 0;
    // %n is stored only when the whole literal up to the trailing backslash matched, so used > 0
    // proves the full prefix besides the count. For "USB\VID_046D&PID_0825&MI_00\1-3:1.0", used
    // points just past the backslash before "1-3:1.0". An interface id fails the second pattern at
    // '&', and used stays 0.
    if (std::sscanf(id.c_str(), "USB\\VID_%4x&PID_%4x&MI_%2x\\%n", &vid, &pid, &mi, &used) == 3 && used > 0) {
        out->interfaceNumber = static_cast<int>(mi);
    } else if (std::sscanf(id.c_str(), "USB\\VID_%4x&PID_%4x\\%n", &vid, &pid, &used) == 2 && used > 0) {
        out->interfaceNumber = -1;
    } else {
        return false;
    }
    out->vid = vid;
    out->pid = pid;
    // Kernel names of USB devices and interfaces: digits, '-', '.', ':'.
    out->sysname = id.substr(static_cast<size_t>(used));
    // The kernel name is checked before it reaches udev: "1-3:1.0" passes, while an empty name,
    // one over 64 characters or one holding '/' is refused.
    if (out->sysname.empty() || out->sysname.size() > 64 ||
        out->sysname.find_first_not_of("0123456789-.:") != std::string::npos) {
        return false;
    }
    return true;
}

// An absent attribute gives 0xFFFFFFFF, which no parsed vid, pid (at most 0xFFFF) or interface
// number (at most 0xFF) can equal, so a missing attribute never matches.
unsigned HexAttribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 16)) : 0xFFFFFFFFu;
}

std::string DeviceId(unsigned vid, unsigned pid, const char* sysname)
{
    char text[96];
    // Ids are masked to 16 bits and the kernel name is cut at 64 characters, so at most 22 + 64
    // characters plus NUL fill the 96-byte buffer.
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X\\%.64s", vid & 0xFFFF, pid & 0xFFFF, sysname);
    return text;
}

} // namespace

// Found only when udev's devtype agrees with the id's form and vendor, product and, for an
// interface, bInterfaceNumber all match. A parse failure or a failed udev_new gives None.
UdevPresence LookUpUsbInstance(const std::string& upperId, std::string* parentId)
{
    UsbIds ids;
    if (!Parse(upperId, &ids)) {
        return UdevPresence::None;
    }
    udev* u = udev_new();
    if (!u) {
        return UdevPresence::None;
    }
    UdevPresence found = UdevPresence::None;
    if (udev_device* dev = udev_device_new_from_subsystem_sysname(u, "usb", ids.sysname.c_str())) {
        const char* type = udev_device_get_devtype(dev);
        // An interface carries no vendor or product of its own; they are read from its usb_device
        // ancestor. That parent belongs to dev, which is why only dev is unreferenced below.
        udev_device* usb = ids.interfaceNumber >= 0
                               ? udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")
                               : dev;
        const bool typeMatches =
            type && std::strcmp(type, ids.interfaceNumber >= 0 ? "usb_interface" : "usb_device") == 0;
        if (typeMatches && usb && HexAttribute(usb, "idVendor") == ids.vid &&
            HexAttribute(usb, "idProduct") == ids.pid &&
            (ids.interfaceNumber < 0 ||
             HexAttribute(dev, "bInterfaceNumber") == unsigned(ids.interfaceNumber))) {
            if (ids.interfaceNumber >= 0) {
                found = UdevPresence::Interface;
                if (parentId) {
                    *parentId = DeviceId(ids.vid, ids.pid, udev_device_get_sysname(usb));
                }
            } else {
                found = UdevPresence::Device;
            }
        }
        udev_device_unref(dev);
    }
    udev_unref(u);
    return found;
}

} // namespace detail
} // namespace win32
