#pragma once
// The virtual camera's side of the machine: the V4L2 video nodes (listed through udev) and the
// frame sink that feeds a v4l2loopback device as its producer. Tests install their own (VcamTestControl.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace camwise {
namespace vcam {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kFrameRow = kFrameWidth * 3;
constexpr size_t kFrameBytes = size_t(kFrameRow) * kFrameHeight; // 6,220,800

struct VideoNode
{
    std::string path; // the name callers see: the device node
    std::string card;
    std::string driver;
    bool capture = false;
    bool output = false;
};

// Where frames go: the virtual camera's producer end.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // Prepares the device for 1920 x 1080 frames of 3 bytes; false when it refuses.
    [[nodiscard]] virtual bool init() = 0;
    // One frame of kFrameBytes: 1 sent, 0 refused by the device, -1 for another length.
    virtual int write(const uint8_t* data, size_t length) = 0;
};

struct Backend
{
    // The video nodes; negative when they cannot be listed.
    std::function<int(std::vector<VideoNode>&)> list;
    std::function<std::unique_ptr<FrameSink>(const VideoNode&)> open;
};

Backend systemBackend();

// A v4l2loopback node that takes frames.
[[nodiscard]] bool isVirtualCamera(const VideoNode& node);

} // namespace vcam
} // namespace camwise
