#pragma once
// Test seam of the virtual camera: scripted video nodes and frame sinks, and what the pipe listener
// kept. Product code never includes this header.
#include "keelson/TestControl.h"
#include "vcam/VcamDevices.h"

#include <string>

namespace camwise {
namespace vcam {
namespace test {

// The nodes and sinks of the following calls; ResetBackend returns to the system's.
void InstallBackend(Backend backend);
void ResetBackend();
// The length of the last block the listener received.
int LastChunkLength();
// Where the listener's pipe is served.
std::string PipePath();

} // namespace test
} // namespace vcam
} // namespace camwise
