#pragma once
// A V4L2 camera as the SDK's tests meet it: the node list udev would give for the scripted node, and a
// login the way the plug-in makes one (count, enumeration, login by index, identity and serial).
#include <string>
#include <vector>

#include "TrellisTestSupport.h"
#include "trellis/TrellisSdk.h"
#include "v4l2/V4l2Devices.h"

namespace v4l2test {

inline trellis::v4l2::CameraNode DeskCam(const std::string& devnode = "/dev/video0")
{
    trellis::v4l2::CameraNode n;
    n.devnode = devnode;
    n.vid = 0x046D;
    n.pid = 0x0825;
    n.bcd = 0x0012;
    n.serial = "5A1B2C3D";
    n.name = "Desk Cam C270";
    n.manufacturer = "Maker";
    n.interfaceNumber = 0;
    n.interfaceName = "1-3:1.0";
    n.usbDevice = "1-3";
    return n;
}

// The login id of the index-th listed camera (from 1), -1 when it cannot be logged into.
inline int LoginCamera(int index = 1)
{
    const std::vector<tagUSB_DEVICE_INFO> infos = trellistest::EnumerateDevices();
    return index >= 1 && index <= int(infos.size()) ? trellistest::LoginDevice(infos[size_t(index - 1)]) : -1;
}

// A configuration command's read or write, as the plug-in sends it.
inline int Get(int login, uint32_t command, void* record, uint32_t length)
{
    UsbConfigInputInfo in{};
    UsbConfigOutputInfo out{};
    out.lpOutBuffer = record;
    out.dwOutBufferSize = length;
    return USB_GetDeviceConfig(login, command, &in, &out);
}

inline int Set(int login, uint32_t command, const void* record, uint32_t length)
{
    UsbConfigInputInfo in{};
    UsbConfigOutputInfo out{};
    in.lpInBuffer = const_cast<void*>(record);
    in.dwInBufferSize = length;
    return USB_SetDeviceConfig(login, command, &in, &out);
}

} // namespace v4l2test
