#pragma once
// One H.264 encoder through libavcodec, set up the same way for the pre-encoded loops and for live
// frames, so both carry the same SPS and PPS and a recording can switch between them at a key frame.
#include <QImage>

#include <vector>

#include "usbsim/UsbStream.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace usbsim {

class H264Encoder
{
public:
    H264Encoder() = default;
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // Annex B with the SPS and PPS in front of every IDR frame, no B frames, an IDR every
    // keyInterval frames (and wherever one is asked for), one packet out for every picture in.
    bool open(int width, int height, int framesPerSecond, int keyInterval);
    bool isOpen() const { return m_ctx != nullptr; }
    // Encodes one picture of the opened size; key asks for an IDR frame. Appends what comes out.
    bool encode(const QImage& picture, int64_t pts, bool key, std::vector<EncodedFrame>* out);
    // Ends the stream and appends what the encoder still held.
    bool flush(std::vector<EncodedFrame>* out);

private:
    bool drain(std::vector<EncodedFrame>* out);
    void close();

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace usbsim
