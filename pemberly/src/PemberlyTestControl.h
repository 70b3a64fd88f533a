#pragma once
// Test seams of the dialog library: scripted device lists in place of the system's, a shorter
// bound on a display server that keeps working without answering, and another least time for Qt's
// own connection. Product code never includes this header.
#include "CaptureDevices.h"

#include <chrono>

namespace pemberly {
namespace test {

// The lists of every following dialog; an empty function returns to the system's devices.
void InstallDeviceSource(DeviceSource source);

// How long a display check waits on a local server that keeps working without answering, in place
// of kBusyAnswerLimit (DisplayProbe.h); 0 returns to that.
void SetBusyAnswerLimit(std::chrono::milliseconds limit);

// The least time Qt's own connection is given before it is cut, in place of kConnectFloor
// (ConnectionWatch.h); 0 returns to that.
void SetConnectFloor(std::chrono::milliseconds floor);

// How long a TCP server must have sent nothing before a reply in part counts as not coming, in place
// of kQuietTime (ConnectionWatch.h); 0 returns to that.
void SetQuietTime(std::chrono::milliseconds quiet);

} // namespace test
} // namespace pemberly
