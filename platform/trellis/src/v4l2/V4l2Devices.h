#pragma once
// The machine's USB cameras as udev lists them: video4linux capture nodes whose parents are a USB
// interface and a USB device. Nodes without a USB parent (our own v4l2loopback output, vivid) and the
// UVC metadata node beside each capture node are not cameras of this SDK.
#include <cstdint>
#include <string>
#include <vector>

#include "trellis/TrellisSdk.h"

struct udev_device;

namespace trellis {
namespace v4l2 {

struct TRELLIS_API CameraNode
{
    std::string devnode; // "/dev/video0"
    uint32_t vid = 0;
    uint32_t pid = 0;
    uint32_t bcd = 0;
    std::string serial;
    std::string name;
    std::string manufacturer;
    uint32_t interfaceNumber = 0;
    std::string interfaceName; // the USB interface's kernel name, "1-3:1.0"
    std::string usbDevice;     // the USB device's kernel name, "1-3"

    // The device-interface path the SDK reports: it contains "usb", and its device instance id
    // ("USB\VID_046D&PID_0825&MI_00\1-3:1.0") names the USB interface, so that the parent lookup finds
    // the USB device and pairs the camera with the audio function of the same device.
    std::string path() const;
    // The id of the USB parent device ("USB\VID_046D&PID_0825\1-3").
    std::string parentId() const;
};

// The instance ids of a USB interface and of its USB device, as path() and parentId() build them.
TRELLIS_API std::string UsbInterfaceInstanceId(uint32_t vid, uint32_t pid, uint32_t interfaceNumber,
                                               const std::string& interfaceName);
TRELLIS_API std::string UsbDeviceInstanceId(uint32_t vid, uint32_t pid, const std::string& usbDevice);

// A video4linux device as a camera node; false when it is none (no capture capability, no USB parent).
TRELLIS_API bool CameraNodeOf(udev_device* device, CameraNode* node);

// The capture nodes udev lists now, in node order; at most 64.
TRELLIS_API std::vector<CameraNode> ListCameraNodes();

} // namespace v4l2
} // namespace trellis
