#include "H264Frames.h"

#include <algorithm>

namespace trellis {
namespace v4l2 {
namespace test {

namespace {

const QString kName = QStringLiteral("H.264 Clip");

// usbsim's loop for a rate is one second long with one IDR frame at its start: the rate is the interval.
usbsim::VideoMode ModeOf(QSize size, int keyInterval)
{
    return usbsim::VideoMode{usbsim::StreamH264, size.width(), size.height(), keyInterval};
}

} // namespace

QImage H264Clip::picture(int i, QSize at) const
{
    const int position = i % keyInterval;
    return usbsim::RenderTestPattern(kName, ModeOf(size, keyInterval), int64_t(position) * 1000 / keyInterval,
                                     uint32_t(position), at);
}

std::vector<std::pair<std::vector<uint8_t>, bool>> H264Clip::scripted() const
{
    std::vector<std::pair<std::vector<uint8_t>, bool>> out;
    for (const usbsim::EncodedFrame& f : frames) {
        out.emplace_back(f.data, f.key);
    }
    return out;
}

H264Clip MakeH264Clip(QSize size, int keyInterval, int count)
{
    H264Clip clip;
    clip.size = size;
    clip.keyInterval = keyInterval;
    const auto loop = usbsim::GetEncodedLoop(kName, ModeOf(size, keyInterval));
    if (!loop || int(loop->frames.size()) != keyInterval) {
        return clip;
    }
    for (int i = 0; i < count; ++i) {
        clip.frames.push_back(loop->frames[size_t(i % keyInterval)]);
    }
    return clip;
}

std::vector<uint8_t> Truncated(const std::vector<uint8_t>& frame, size_t keep)
{
    return std::vector<uint8_t>(frame.begin(), frame.begin() + long(std::min(keep, frame.size())));
}

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& frame, size_t from)
{
    std::vector<uint8_t> out = frame;
    // No start codes in what is written, so the NAL units stay where they were.
    for (size_t i = from; i < out.size(); ++i) {
        out[i] = uint8_t(0x5A ^ (i * 37));
        if (out[i] == 0) {
            out[i] = 0xA5;
        }
    }
    return out;
}

} // namespace test
} // namespace v4l2
} // namespace trellis
