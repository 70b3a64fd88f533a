// The choice between the machine's own devices and the simulated world, made once per process.
#include "usbsim/DeviceWorld.h"

#include <libudev.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include "keelson/Log.h"

namespace usbsim {

namespace {

// Enough for any machine; a sysfs tree that lists more is not walked further.
constexpr int kMaxNodes = 256;

std::string Bounded(const uint8_t* text, size_t size)
{
    const char* c = reinterpret_cast<const char*>(text);
    return std::string(c, strnlen(c, size));
}

// "v4l2 loopback" (its V4L2 driver name) and "v4l2loopback" (its module) are the same thing.
bool IsLoopbackDriver(const std::string& driver)
{
    std::string folded;
    for (char c : driver) {
        if (c != ' ' && c != '_' && c != '-') {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded == "v4l2loopback";
}

// The driver bound to the node's nearest parent that has one; empty for a virtual node.
std::string ParentDriver(udev_device* dev)
{
    for (udev_device* d = dev; d; d = udev_device_get_parent(d)) {
        if (const char* driver = udev_device_get_driver(d)) {
            return driver;
        }
    }
    return {};
}

// The kernel's own answer when the node opens; false where it does not (no rights, emulated node).
bool QueryNode(const char* devnode, std::string& driver, bool& capture)
{
    const int fd = ::open(devnode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    v4l2_capability cap{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok) {
        return false;
    }
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    driver = Bounded(cap.driver, sizeof cap.driver);
    capture = (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    return true;
}

// A capture node of a known driver other than v4l2loopback. udev's v4l_id rule records the
// capabilities; the node's own answer wins where it can be asked. A node whose driver cannot be
// told (a virtual node that does not answer) is not counted: v4l2loopback nodes are virtual.
bool IsRealCamera(udev_device* dev)
{
    const char* devnode = udev_device_get_devnode(dev);
    if (!devnode) {
        return false;
    }
    std::string driver = ParentDriver(dev);
    if (IsLoopbackDriver(driver)) {
        return false;
    }
    const char* caps = udev_device_get_property_value(dev, "ID_V4L_CAPABILITIES");
    bool capture = caps && std::strstr(caps, ":capture:");
    std::string queried;
    if (QueryNode(devnode, queried, capture)) {
        driver = queried;
    }
    return capture && !driver.empty() && !IsLoopbackDriver(driver);
}

} // namespace

bool HasRealCaptureDevice()
{
    udev* u = udev_new();
    if (!u) {
        return false;
    }
    udev_enumerate* e = udev_enumerate_new(u);
    bool found = false;
    if (e) {
        udev_enumerate_add_match_subsystem(e, "video4linux");
        udev_enumerate_scan_devices(e);
        int n = 0;
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it && !found && n < kMaxNodes;
             it = udev_list_entry_get_next(it), ++n) {
            if (udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(it))) {
                found = IsRealCamera(dev);
                udev_device_unref(dev);
            }
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    return found;
}

WorldChoice DecideDeviceWorld(const char* worldSwitch, const char* devicesFile,
                              const std::function<bool()>& hasRealCamera)
{
    WorldChoice c;
    std::string ignored;
    if (worldSwitch && *worldSwitch) {
        if (std::strcmp(worldSwitch, "real") == 0) {
            c.world = DeviceWorld::Real;
            c.reason = "VISTRO_DEVICE_WORLD=real";
            return c;
        }
        if (std::strcmp(worldSwitch, "simulated") == 0) {
            c.reason = "VISTRO_DEVICE_WORLD=simulated";
            return c;
        }
        ignored = "; VISTRO_DEVICE_WORLD=" + std::string(worldSwitch).substr(0, 32) +
                  " ignored (real or simulated)";
    }
    if (devicesFile && *devicesFile) {
        c.reason = "VISTRO_DEVICES names a device file" + ignored;
        return c;
    }
    if (hasRealCamera && hasRealCamera()) {
        c.world = DeviceWorld::Real;
        c.reason = "the machine has a V4L2 capture device" + ignored;
    } else {
        c.reason = "the machine has no V4L2 capture device" + ignored;
    }
    return c;
}

DeviceWorld ChosenDeviceWorld()
{
    static std::once_flag once;
    static DeviceWorld world = DeviceWorld::Simulated;
    std::call_once(once, [] {
        const WorldChoice c = DecideDeviceWorld(std::getenv("VISTRO_DEVICE_WORLD"),
                                                std::getenv("VISTRO_DEVICES"), HasRealCaptureDevice);
        world = c.world;
        KLOG_INFO("Devices: the %s world (%s)", c.world == DeviceWorld::Real ? "real" : "simulated",
                  c.reason.c_str());
    });
    return world;
}

} // namespace usbsim
