#pragma once
// Test seam of the dialog library: scripted device lists in place of the system's. Product code
// never includes this header.
#include "CaptureDevices.h"

namespace pemberly {
namespace test {

// The lists of every following dialog; an empty function returns to the system's devices.
void InstallDeviceSource(DeviceSource source);

} // namespace test
} // namespace pemberly
