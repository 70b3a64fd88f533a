#pragma once
// The video stream of a recording. MJPEG and H.264 packets are copied as they come; planar 4:2:0
// frames are encoded to H.264 with libx264 through libavcodec.
//
// Encoding: preset MX_H264_PRESET tuned MX_H264_TUNE with MX_H264_THREADS slice threads (see
// Morphex.h), constant quality MX_H264_CRF, no B-frames (an AVI carries no reordering delay), a
// keyframe at least every two seconds so that a cut file stays seekable, SPS and PPS repeated with
// every keyframe. The encoder copies each frame in and keeps no reference to the caller's buffer.
//
// Every frame is placed by its time stamp on the frame-rate grid, counted from the recording's
// first video frame; frames that arrive closer together than the rate still get a slot of their own,
// and a gap leaves empty slots, so the file's length follows the camera's clock.
//
// Only the encoder thread of a recording touches a VideoTrack; it does not lock.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "AviFile.h"
#include "morphex/Morphex.h"

namespace morphex {

constexpr int64_t kMaxKeyIntervalMs = 2000;

class VideoTrack
{
public:
    VideoTrack() = default;
    ~VideoTrack();
    VideoTrack(const VideoTrack&) = delete;
    VideoTrack& operator=(const VideoTrack&) = delete;

    // Adds the stream to the file (before its header is written); its packets go in through `file`.
    // An MX_* code.
    int open(AVFormatContext* fmt, AviFile* file, const MX_MEDIA_INFO_STRU& source);
    bool encodes() const { return m_encoder != nullptr; }

    // A compressed packet at `ms` after the first video frame.
    int writePacket(const uint8_t* data, int size, int64_t ms, bool key);
    // A planar frame (width * height * 3 / 2 bytes in the source's plane order), referenced, not copied.
    int encodeFrame(AVBufferRef* planar, int64_t ms);
    // Drains the encoder at the end of the recording.
    int finish();

    // Media time of the newest frame handed in, in ms after the first.
    int64_t lastMs() const { return m_lastMs; }

private:
    int64_t slotFor(int64_t ms);
    int drain();

    AVFormatContext* m_fmt = nullptr;
    AviFile* m_file = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    AVRational m_timeBase{1, 25};
    int m_width = 0;
    int m_height = 0;
    bool m_yvu = false;
    int64_t m_lastSlot = -1;
    int64_t m_lastMs = 0;
    int64_t m_lastKeyMs = -1;
};

} // namespace morphex
