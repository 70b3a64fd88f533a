#pragma once
// H.264 frames for the V4L2 back end's tests: usbsim's moving test pattern encoded with libx264 through
// libavcodec, as a camera sends it (Annex B, the SPS and PPS before every IDR frame, no B frames), with
// an IDR frame every `keyInterval` frames, and the picture that each frame shows.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

#include "usbsim/UsbStream.h"

namespace trellis {
namespace v4l2 {
namespace test {

struct H264Clip
{
    QSize size;
    int keyInterval = 0;
    std::vector<usbsim::EncodedFrame> frames;

    // The picture that frame i shows, drawn at `at` (empty: the clip's size).
    QImage picture(int i, QSize at = QSize()) const;
    // The frames as ScriptedDevice::setFrames takes them.
    std::vector<std::pair<std::vector<uint8_t>, bool>> scripted() const;
};

// `count` frames of `size` (even sides, keyInterval 1..60); no frames when libavcodec has no H.264 encoder.
H264Clip MakeH264Clip(QSize size, int keyInterval, int count);

// The frame cut to its first `keep` bytes, and the frame with its slice data overwritten from `from`
// (a byte offset past the headers) on: what a camera's lost USB packets leave.
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& frame, size_t keep);
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& frame, size_t from);

} // namespace test
} // namespace v4l2
} // namespace trellis
