#pragma once
// The devices of a running program: the JSON file named by VISTRO_DEVICES, else the built-in world.
#include "usbsim/UsbSimExport.h"
#include <string>
#include <vector>

#include "usbsim/Types.h"

namespace usbsim {

class USBSIM_API World
{
public:
    // Once per process: plugs the file's devices (or the default world) and watches the file.
    // Does nothing after the first call or while tests have taken over the world.
    static void EnsureStarted();
    // Stops the watcher; the devices stay plugged.
    static void Stop();

    // The built-in world: two cameras of different models, a microphone sharing camera 1's parent,
    // a speaker.
    static std::vector<DeviceDesc> DefaultDevices();
    // Parses a device file. An empty text is a world without devices. False with a message for
    // malformed text; out is then untouched.
    static bool ParseDevices(const std::string& text, std::vector<DeviceDesc>& out, std::string& error);
    // Reads the file and makes the plugged file devices match it: devices no longer listed are
    // unplugged, new ones plugged. A malformed or unreadable file is logged and changes nothing.
    static bool ApplyFile(const std::string& path, std::string* error = nullptr);
    // Same with a list: the devices this class plugged are matched against it.
    static void Apply(const std::vector<DeviceDesc>& devices);
};

} // namespace usbsim
