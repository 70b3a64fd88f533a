// Hot-plug of the machine's own cameras: udev's events of video4linux capture nodes on USB, turned into
// the device-change notifications the simulated world's plugs give.
#include <libudev.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "CfgMgrUdev.h"
#include "keelson/UdevAttribute.h"
#include "keelson/UdevWatch.h"

namespace win32 {
namespace detail {

namespace {

// The capture nodes' interface paths by syspath, so that a removal is told with the path its arrival
// had (a removed node's attributes are gone with it). The watch thread's own.
class UdevCameraWatch
{
public:
    explicit UdevCameraWatch(std::function<void(bool, const std::string&)> sink)
        : m_sink(std::move(sink)),
          m_watch("video4linux",
                  [this](udev_device* dev, keelson::UdevWatch::Change change) { node(dev, change); })
    {
    }

private:
    void node(udev_device* dev, keelson::UdevWatch::Change change)
    {
        const std::string syspath = udev_device_get_syspath(dev);
        if (change != keelson::UdevWatch::Change::Removed) {
            const std::string path = CameraInterfacePath(dev);
            if (!path.empty()) {
                m_paths[syspath] = path;
                if (change == keelson::UdevWatch::Change::Added) {
                    m_sink(true, path);
                }
            }
            return;
        }
        const auto it = m_paths.find(syspath);
        if (it != m_paths.end()) {
            const std::string path = it->second;
            m_paths.erase(it);
            m_sink(false, path);
        }
    }

    std::function<void(bool, const std::string&)> m_sink;
    std::map<std::string, std::string> m_paths;
    // Last: its thread ends before the map it writes goes.
    keelson::UdevWatch m_watch;
};

} // namespace

std::string CameraInterfacePath(udev_device* node)
{
    const char* caps = udev_device_get_property_value(node, "ID_V4L_CAPABILITIES");
    if (!caps || !std::strstr(caps, ":capture:")) {
        return {};
    }
    udev_device* intf = udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_interface");
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (!intf || !usb) {
        return {};
    }
    char path[192];
    std::snprintf(path, sizeof path,
                  "\\\\?\\usb#vid_%04x&pid_%04x&mi_%02x#%.64s#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
                  keelson::UdevHexAttribute(usb, "idVendor") & 0xFFFF,
                  keelson::UdevHexAttribute(usb, "idProduct") & 0xFFFF,
                  keelson::UdevHexAttribute(intf, "bInterfaceNumber") & 0xFF, udev_device_get_sysname(intf));
    return path;
}

void WatchUdevCameras(std::function<void(bool, const std::string&)> sink)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        // Destroyed at exit, which stops and joins its thread.
        static UdevCameraWatch watch(std::move(sink));
    });
}

} // namespace detail
} // namespace win32
