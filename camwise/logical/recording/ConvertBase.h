#pragma once
// ConvertBase: what the muxed recording knows about its two streams. It keeps every frame out until
// the camera's first video frame, gives audio the time stamps of the video, and cuts audio into
// 20 ms chunks that wait in an audio frame buffer until the next video frame has been fed.
// Beside it, three repackers of raw camera frames into planar 4:2:0 layouts.
#include <cstdint>

#include "recording/FrameBuffer.h"
#include "trellis/TrellisSdk.h"

namespace camwise {

// The streams of one recording: the camera's video parameters and the microphone's audio format.
struct RecordStreamInfo
{
    uint8_t byValid; // 1 once filled
    UsbVideoParam videoParam;
    UsbAudioParam audioParam;
};

class ConvertBase
{
public:
    // The largest frame the recording takes: 1920 x 1080 at 4 bytes a pixel. Larger frames, and raw
    // frames whose planar form would not fit, are dropped with a log line.
    static constexpr uint32_t kMaxFrameBytes = 1920u * 1080u * 4u;
    static constexpr int kAudioBufferBytes = 4 * 1024 * 1024;
    static constexpr int kAudioChunkMs = 1000 / 50;

    ConvertBase();
    virtual ~ConvertBase();
    ConvertBase(const ConvertBase&) = delete;
    ConvertBase& operator=(const ConvertBase&) = delete;

    // Set by the recording before its worker starts.
    void setStreamInfo(const RecordStreamInfo& info) { m_streamInfo = info; }
    const RecordStreamInfo& streamInfo() const { return m_streamInfo; }

    // Bytes of one 20 ms chunk of the format; 0 when the format has no channels, rate or sample size
    // (such a microphone cannot be recorded).
    static uint32_t audioChunkSize(const UsbAudioParam& format);

    // Accepts a frame into the current frame header. Refused (false): a null frame; every frame
    // before the first video frame (stream types 101 to 104); a video frame larger than
    // kMaxFrameBytes or without data; a YUY2 or NV12 frame whose data is shorter than its width and
    // height imply, or whose size is zero or odd. Each refusal after the gate opened is logged.
    [[nodiscard]] bool prepareFrameInfo(const tagUSB_FRAME_INFO* frame);
    // Writes the current (audio) frame into the audio buffer as 20 ms chunks, the first stamped with
    // the most recent video frame's stamp. A frame that cannot be stored is dropped with a log line.
    void PushAudioDataToBuffer();

    CAudioFrameBuffer& audioBuffer() { return m_audioBuffer; }
    const FrameInfoHeader& frameHeader() const { return m_frameHeader; }
    int32_t runningTimeStamp() const { return m_runningTimeStamp; }
    [[nodiscard]] bool waitingForFirstVideo() const { return m_waitFirstVideo; }

protected:
    RecordStreamInfo m_streamInfo{};
    int32_t m_runningTimeStamp = 0;
    CAudioFrameBuffer m_audioBuffer;
    bool m_waitFirstVideo = true;
    FrameInfoHeader m_frameHeader{};
};

// Each takes width x height of the source layout and writes width * height * 3 / 2 bytes into dst,
// returning that count (0 for a non-positive or odd size, nothing written). dst must not overlap src.
// I420 (Y, U, V planes) to NV12 (Y plane, interleaved U/V plane).
int I420ToNV12(const uint8_t* src, int width, int height, uint8_t* dst);
// NV12 to I420.
int NV12ToI420(const uint8_t* src, int width, int height, uint8_t* dst);
// Packed YUY2 (Y0 U Y1 V) to planar Y, V, U; chroma from the even rows.
int YUY2ToYV12(const uint8_t* src, int width, int height, uint8_t* dst);

} // namespace camwise
