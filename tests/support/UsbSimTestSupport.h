#pragma once
// Devices of the simulated USB bus as the camera manager's tests plug them.
#include <cstdint>
#include <string>

#include "usbsim/UsbSim.h"

namespace usbsimtest {

// A camera ("Test Cam") or microphone ("Test Mic") with the given identity and USB parent; every other
// field keeps the simulator's default.
inline usbsim::DeviceDesc Device(usbsim::DeviceKind kind, const std::string& serial, const std::string& path,
                                 const std::string& parent, uint16_t vid = 0x2E1A, uint16_t pid = 0x4C01)
{
    usbsim::DeviceDesc d;
    d.kind = kind;
    d.vid = vid;
    d.pid = pid;
    d.serial = serial;
    d.name = kind == usbsim::DeviceKind::Camera ? "Test Cam" : "Test Mic";
    d.path = path;
    d.parentId = parent;
    return d;
}

} // namespace usbsimtest
