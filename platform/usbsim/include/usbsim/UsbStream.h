#pragma once
// What the simulated devices send: the camera's test picture, its encoded and raw video frames, the
// microphone's PCM tone, and the paced threads that deliver them.
//
// A camera's picture is a test pattern (colour bars, a moving box, the camera's name, the stream
// type, the size and the running time). MJPEG and H.264 come from a short loop encoded once per
// camera, format and rate and then reused; YUY2 and NV12 are converted from the live picture. What the
// camera's settings do to the picture is in CameraPicture.h, and how the encoded streams follow them
// in EncodedStream.h.
#include "usbsim/UsbSimExport.h"
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "usbsim/UsbSim.h"

namespace usbsim {

// "MJPEG", "H.264", "YUY2", "NV12", "PCM"; "?" for anything else.
USBSIM_API const char* StreamTypeName(int32_t type);
USBSIM_API bool IsVideoStreamType(int32_t type);
// Bytes of one raw frame (YUY2: 2 per pixel, NV12: 1.5 per pixel); 0 for other types or bad sizes.
USBSIM_API size_t RawFrameLength(int32_t type, int width, int height);

// The camera's picture at a running time. Bars in fixed places, so a reader can recognise it:
// the top two thirds are seven vertical bars, white, yellow, cyan, green, magenta, red, blue.
// `size` draws the same picture at another size (a preview window's); empty: the format's size.
USBSIM_API QImage RenderTestPattern(const QString& cameraName, const VideoMode& format, int64_t runningMs,
                                    uint32_t frameIndex, const QSize& size = QSize());
// The colour of bar i (0..6) of the pattern.
USBSIM_API QRgb TestPatternBarColor(int i);

// Baseline JPEG through libjpeg. False for a null picture or an encoder failure.
USBSIM_API bool EncodeJpeg(const QImage& picture, int quality, std::vector<uint8_t>* out);
// Decodes a JPEG into a picture (RGB32); null on failure.
USBSIM_API QImage DecodeJpeg(const uint8_t* data, size_t size);

// Raw conversions (BT.601, studio range). The picture must have even width and height.
USBSIM_API bool ConvertToYuy2(const QImage& picture, std::vector<uint8_t>* out);
USBSIM_API bool ConvertToNv12(const QImage& picture, std::vector<uint8_t>* out);

// One encoded frame of a loop.
struct USBSIM_API EncodedFrame
{
    std::vector<uint8_t> data;
    bool key = false;
};

// A short loop of encoded frames (one second of video). For H.264 every loop starts with an IDR
// frame that carries its SPS and PPS (Annex B), so the loop can be repeated without a break;
// `headers` holds the SPS and PPS alone, as a container wants them.
struct USBSIM_API EncodedLoop
{
    VideoMode format;
    std::vector<EncodedFrame> frames;
    std::vector<uint8_t> headers;
};

// The loop for a camera and format, encoded on first use and kept. Null when the type is not MJPEG
// or H.264, the size is not usable, or no encoder is available.
USBSIM_API std::shared_ptr<const EncodedLoop> GetEncodedLoop(const QString& cameraName,
                                                             const VideoMode& format);
// True when an H.264 encoder is present in libavcodec.
USBSIM_API bool HasH264Encoder();

// A sine tone of 440 Hz, continuous across calls: samples [firstSample, firstSample + count).
// 8-bit samples are unsigned, 16 and 32 bit signed little-endian. Empty for a bad format.
USBSIM_API std::vector<uint8_t> GeneratePcm(const AudioFormat& format, int64_t firstSample, int count);
// Milliseconds of PCM in one delivered audio frame.
constexpr int kPcmFrameMs = 20;

// A thread that calls a producer at a frame rate. In free-running mode frames follow the
// clock (keelson::TimeUtil); in manual mode (see UsbStreamTestControl.h) a frame is produced only
// when a test pumps it. The producer gets the frame index (0, 1, ...) and returns false to end.
class USBSIM_API StreamThread
{
public:
    using Producer = std::function<bool(uint32_t frameIndex)>;

    StreamThread();
    ~StreamThread();
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

    void start(int framesPerSecond, Producer producer);
    // When stop returns the producer is not running and will not run again. Called from the
    // producer itself, it only asks the thread to end and returns at once; the thread is
    // joined later by the destructor or by the next stop from another thread.
    void stop();
    bool isStreamThread() const;

    // Runs n frames now on the stream's thread and waits until they are done (manual mode);
    // returns the number actually produced (fewer when the stream ended).
    int pump(int n);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::mutex m_joinMutex;
};

} // namespace usbsim
