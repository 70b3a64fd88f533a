#pragma once
// The device tree's nodes of the machine's own USB devices, through udev's parents: an instance id
// "USB\VID_046D&PID_0825&MI_00\1-3:1.0" names the USB interface 1-3:1.0, whose parent is the USB device
// "USB\VID_046D&PID_0825\1-3". The camera SDK's V4L2 back end builds its paths on the same ids.
#include <functional>
#include <string>

struct udev_device;

namespace win32 {
namespace detail {

enum class UdevPresence
{
    None,
    Interface, // a present USB interface; parentId gets its USB device's id
    Device     // a present USB device (the parent of interfaces)
};

// What udev says about an instance id (in capitals). Only asked on the machine's own devices.
UdevPresence LookUpUsbInstance(const std::string& upperId, std::string* parentId);

// The interface path of a USB camera's capture node, as the camera SDK reports it
// ("\\?\usb#vid_046d&pid_0825&mi_00#1-3:1.0#{65e8773d-...}\global"); empty for any other node.
std::string CameraInterfacePath(udev_device* node);

// From the first call on, a thread of its own turns udev's add and remove events of USB camera nodes
// into sink(arrival, interface path), for the rest of the process; it is stopped and joined at exit.
// Later calls change nothing.
void WatchUdevCameras(std::function<void(bool arrival, const std::string& path)> sink);

// The same for the capture side of USB sound cards (a camera's microphone), with the path the camera
// SDK lists the microphone by (DeviceNotifySound.cpp).
void WatchUdevMicrophones(std::function<void(bool arrival, const std::string& path)> sink);

} // namespace detail
} // namespace win32
