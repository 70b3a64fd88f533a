#pragma once
// Test seam of the simulated USB world. Product code never includes this header.
#include "keelson/TestControl.h"
#include "usbsim/UsbSimExport.h"

namespace usbsim {
namespace test {

// Stops the device-file watcher, unplugs every device and keeps World::EnsureStarted from plugging
// the program's world, so that a test plugs exactly the devices it wants.
USBSIM_API void TakeOverWorld();
// Lets World::EnsureStarted run again (it reads VISTRO_DEVICES anew).
USBSIM_API void ReleaseWorld();

} // namespace test
} // namespace usbsim
