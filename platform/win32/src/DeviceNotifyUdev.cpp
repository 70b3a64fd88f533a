// Hot-plug of the machine's own cameras: udev's events of video4linux capture nodes on USB, turned into
// the device-change notifications the simulated world's plugs give.
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "CfgMgrUdev.h"

namespace win32 {
namespace detail {

namespace {

unsigned HexAttribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 16)) : 0;
}

class UdevCameraWatch
{
public:
    explicit UdevCameraWatch(std::function<void(bool, const std::string&)> sink) : m_sink(std::move(sink))
    {
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_udev = udev_new();
        m_monitor = m_udev ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
        if (!m_monitor || m_stop < 0) {
            return;
        }
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr);
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            return;
        }
        // The nodes present now, so that their removal is reported with the path their arrival had.
        if (udev_enumerate* e = udev_enumerate_new(m_udev)) {
            udev_enumerate_add_match_subsystem(e, "video4linux");
            udev_enumerate_scan_devices(e);
            for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it;
                 it = udev_list_entry_get_next(it)) {
                if (udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(it))) {
                    const std::string path = CameraInterfacePath(dev);
                    if (!path.empty()) {
                        m_paths[udev_device_get_syspath(dev)] = path;
                    }
                    udev_device_unref(dev);
                }
            }
            udev_enumerate_unref(e);
        }
        m_thread = std::thread([this] { run(); });
    }

    ~UdevCameraWatch()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_monitor) {
            udev_monitor_unref(m_monitor);
        }
        if (m_udev) {
            udev_unref(m_udev);
        }
        if (m_stop >= 0) {
            ::close(m_stop);
        }
    }

    UdevCameraWatch(const UdevCameraWatch&) = delete;
    UdevCameraWatch& operator=(const UdevCameraWatch&) = delete;

private:
    void run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                continue; // EINTR
            }
            if (fds[1].revents) {
                return;
            }
            udev_device* dev = udev_monitor_receive_device(m_monitor);
            if (!dev) {
                continue;
            }
            const char* action = udev_device_get_action(dev);
            const std::string syspath = udev_device_get_syspath(dev);
            if (action && std::strcmp(action, "add") == 0) {
                const std::string path = CameraInterfacePath(dev);
                if (!path.empty()) {
                    m_paths[syspath] = path;
                    m_sink(true, path);
                }
            } else if (action && std::strcmp(action, "remove") == 0) {
                // The node's attributes are gone with it: the path is the one it arrived with.
                const auto it = m_paths.find(syspath);
                if (it != m_paths.end()) {
                    const std::string path = it->second;
                    m_paths.erase(it);
                    m_sink(false, path);
                }
            }
            udev_device_unref(dev);
        }
    }

    std::function<void(bool, const std::string&)> m_sink;
    int m_stop = -1;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::map<std::string, std::string> m_paths; // syspath -> interface path; the watch thread's own
    std::thread m_thread;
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
                  HexAttribute(usb, "idVendor") & 0xFFFF, HexAttribute(usb, "idProduct") & 0xFFFF,
                  HexAttribute(intf, "bInterfaceNumber") & 0xFF, udev_device_get_sysname(intf));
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
