#pragma once
// Which devices a process uses: the machine's own cameras and sound devices, or the simulated world.
//
// Decided once per process, in this order:
//   VISTRO_DEVICE_WORLD=real or =simulated   forces that world;
//   VISTRO_DEVICES (a device file)           the simulated world, with the file's devices;
//   otherwise                                real when the machine has a V4L2 capture device that is
//                                            not a v4l2loopback node (our own virtual camera's output),
//                                            else the built-in simulated devices.
// Tests set VISTRO_DEVICE_WORLD=simulated unless they test a real back end.
#include "usbsim/UsbSimExport.h"
#include <functional>
#include <string>

namespace usbsim {

enum class DeviceWorld
{
    Simulated,
    Real
};

struct USBSIM_API WorldChoice
{
    DeviceWorld world = DeviceWorld::Simulated;
    std::string reason; // for the log: which input decided
};

// The process's world; the first call decides and logs it, later calls return the same answer.
// Thread-safe.
USBSIM_API DeviceWorld ChosenDeviceWorld();

// The decision on its inputs. worldSwitch and devicesFile are the variables' values (null when unset);
// hasRealCamera is asked only when neither decides. An unknown switch value is ignored, and says so.
USBSIM_API WorldChoice DecideDeviceWorld(const char* worldSwitch, const char* devicesFile,
                                         const std::function<bool()>& hasRealCamera);

// Whether udev lists a video4linux capture node that is not a v4l2loopback device.
USBSIM_API bool HasRealCaptureDevice();

} // namespace usbsim
