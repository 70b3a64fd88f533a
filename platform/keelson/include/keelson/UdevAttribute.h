#pragma once
// A udev device's sysfs attributes as bounded text: udev hands out whatever the device reported.
// Header-only, for the libraries that watch and list devices through libudev (they link it themselves).
#include <libudev.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

} // namespace keelson
