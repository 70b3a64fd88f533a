#pragma once
// A udev device's sysfs attributes as bounded text (udev hands out whatever the device reported), and
// the USB device and interface a device node hangs from.
// Header-only, for the libraries that watch and list devices through libudev (they link it themselves).
#include <libudev.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace keelson {

// At most max characters of the attribute, without the trailing newline and spaces sysfs adds; empty
// when the device has no such attribute.
inline std::string UdevAttribute(udev_device* device, const char* name, size_t max = 126)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    if (!value) {
        return {};
    }
    std::string text(value, strnlen(value, max));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A hexadecimal attribute (idVendor, bcdDevice, bInterfaceNumber); 0 when absent.
inline uint32_t UdevHexAttribute(udev_device* device, const char* name)
{
    const std::string text = UdevAttribute(device, name, 8);
    return text.empty() ? 0 : static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

struct UsbFunction
{
    uint32_t vid = 0;
    uint32_t pid = 0;
    uint32_t bcd = 0;
    std::string serial;        // at most 47 bytes
    std::string product;       // at most 31 bytes
    std::string manufacturer;  // at most 31 bytes
    std::string device;        // the USB device's kernel name, "1-3"
    std::string interfaceName; // the interface's kernel name, "1-3:1.2"
    uint32_t interfaceNumber = 0;
};

// The USB device and interface above a device node (a camera's video node, a sound card or one of its
// PCM nodes); false when it is not on USB.
[[nodiscard]] inline bool UdevUsbFunctionOf(udev_device* device, UsbFunction* usb)
{
    // Parents are owned by the child.
    udev_device* intf = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    udev_device* dev = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!intf || !dev) {
        return false;
    }
    UsbFunction f;
    f.vid = UdevHexAttribute(dev, "idVendor");
    f.pid = UdevHexAttribute(dev, "idProduct");
    f.bcd = UdevHexAttribute(dev, "bcdDevice");
    f.serial = UdevAttribute(dev, "serial", 47);
    f.product = UdevAttribute(dev, "product", 31);
    f.manufacturer = UdevAttribute(dev, "manufacturer", 31);
    const char* devName = udev_device_get_sysname(dev);
    const char* intfName = udev_device_get_sysname(intf);
    f.device = devName ? std::string(devName, strnlen(devName, 64)) : std::string();
    f.interfaceName = intfName ? std::string(intfName, strnlen(intfName, 64)) : std::string();
    f.interfaceNumber = UdevHexAttribute(intf, "bInterfaceNumber");
    *usb = std::move(f);
    return true;
}

} // namespace keelson
