#pragma once
// Pictures and snapshots from a V4L2 camera's frames in any of the SDK's stream formats: MJPEG decoded
// with libjpeg-turbo's DCT scaling, YUY2 and NV12 converted with libyuv (scaled while still planar
// where the tile is smaller than the frame), H.264 decoded with libavcodec.
//
// One decoder per camera or channel. Not thread-safe: one thread (the one that takes the frames)
// uses it. H.264 frames depend on the ones before them, so every frame of an H.264 stream must pass
// through picture() or jpeg() in the order it came; the same frame handed to both (or twice) is
// decoded once.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

#include "trellis/TrellisSdk.h"
#include "v4l2/V4l2Node.h"

namespace trellis {
namespace v4l2 {

class TRELLIS_API FrameDecoder
{
public:
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // The frame as an RGB32 picture of the tile's size; an empty tile gives the frame's own size.
    // Null when there is nothing to show: bytes the format's decoder cannot read, a YUY2 or NV12 frame
    // whose byte count is not its size's (w*h*2, w*h*3/2), or an H.264 frame before the first key
    // frame, or after a broken frame until the next key frame.
    QImage picture(const Frame& frame, QSize tile);

    // The frame as a JPEG file at full size: an MJPEG frame as delivered (with the standard Huffman
    // tables put in when the camera left them out), any other format encoded at quality 90. False
    // when picture() would give no picture.
    bool jpeg(const Frame& frame, std::vector<uint8_t>* out);

private:
    struct H264;
    QImage rawPicture(const Frame& frame, QSize tile);

    std::unique_ptr<H264> m_h264;
    // Scratch planes kept between frames: a YUY2 frame as NV12, and planes scaled to the tile.
    std::vector<uint8_t> m_planes;
    std::vector<uint8_t> m_scaled;
};

} // namespace v4l2
} // namespace trellis
