#pragma once
// Test seam of the simulated streams: switch every stream thread to manual pacing and deliver
// frames on demand, so a test sees exactly N frames without waiting on a clock.
#include "keelson/TestControl.h"
#include "usbsim/UsbSimExport.h"

namespace usbsim {
namespace test {

// On: stream threads (running ones and those started later) produce frames only when pumped.
// Off: they follow the clock again.
USBSIM_API void SetManualStreams(bool on);
USBSIM_API bool ManualStreams();

// Every running stream thread produces n frames now; returns when all are done. The result is the
// number of threads pumped.
USBSIM_API int PumpAllStreams(int n);

} // namespace test
} // namespace usbsim
