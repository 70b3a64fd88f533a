#pragma once
// Test seam of the SDK's channels: manual frame delivery and counters. Product code never includes
// this header.
#include <cstdint>

namespace trellis {
namespace test {

// On: previews, streams and recordings produce frames only when pumped (for every channel, also
// those started later). Off: they follow the clock.
void SetManualFrames(bool on);
// Every running channel produces n frames now; returns once all are delivered (preview frames are
// then posted to the GUI thread, to be painted when its events run).
void PumpFrames(int n);
// One channel produces n frames now; the result is the number produced (0 for an unknown handle).
int PumpChannel(int handle, int n);

// Frames painted into preview windows since the process started.
int64_t PaintedFrames();
// Running channels.
int ChannelCount();

} // namespace test
} // namespace trellis
