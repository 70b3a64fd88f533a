#pragma once
// Test seams of the dialog library: scripted device lists in place of the system's, and a shorter
// bound on a display that shows nothing. Product code never includes this header.
#include "CaptureDevices.h"

#include <chrono>

namespace pemberly {
namespace test {

// The lists of every following dialog shown in this process; an empty function returns to the
// system's devices.
void InstallDeviceSource(DeviceSource source);

// How long the helper's display may take to show the dialog, in place of kShownBound
// (HelperProcess.h); 0 returns to that.
void SetShownBound(std::chrono::milliseconds bound);

} // namespace test
} // namespace pemberly
