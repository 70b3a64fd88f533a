#pragma once
// Test seam of the SDK's channels: manual frame delivery, counters and the last frame of each
// channel. Product code never includes this header.
#include "keelson/TestControl.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>

#include "trellis/TrellisSdk.h"

namespace trellis {
namespace test {

// On: previews, streams and recordings produce frames only when pumped (for every channel, also
// those started later). Off: they follow the clock.
TRELLIS_API void SetManualFrames(bool on);
// Every running channel produces n frames now; returns once all are delivered (preview frames are
// then posted to the GUI thread, to be painted when its events run).
TRELLIS_API void PumpFrames(int n);
// One channel produces n frames now; the result is the number produced (0 for an unknown handle).
TRELLIS_API int PumpChannel(int handle, int n);

// Frames painted into preview windows since the process started.
TRELLIS_API int64_t PaintedFrames();
// Running channels.
TRELLIS_API int ChannelCount();

// Sees every write a recording makes to its MP4 file as it reached the file: its offset and bytes,
// on the thread that writes. For recordings started from then on; an empty one ends it.
using RecordingWriteTap = std::function<void(int64_t offset, const QByteArray& bytes)>;
TRELLIS_API void TapRecordingWrites(RecordingWriteTap tap);

// What a channel delivered last.
struct DeliveredFrame
{
    uint32_t streamType = 0; // of the frame: 101..104, 1 for PCM; 0 for a preview
    int width = 0;           // 0 for PCM
    int height = 0;
    uint32_t index = 0; // the channel's frame number, from 0
    bool key = false;   // a key frame (every frame of MJPEG and the raw types)
    QByteArray data;    // stream callbacks and recordings: the bytes as delivered or written
    QImage picture;     // previews: the frame as handed to the window, after the hook and overlay
};

// On: every channel keeps a copy of the frame it delivered last (off by default: copying every frame
// costs what the product need not pay). Switching it off drops the copies.
TRELLIS_API void KeepLastFrames(bool on);
// The last frame of a running channel; false for an unknown handle, or when the channel delivered
// nothing since KeepLastFrames(true).
TRELLIS_API bool LastFrame(int handle, DeliveredFrame* out);

} // namespace test
} // namespace trellis
