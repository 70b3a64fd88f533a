#pragma once
// What the recording benchmarks share: 1080p frames as a camera delivers them (the simulator's small
// MJPEG loop, realistic MJPEG of a busy scene, raw YUY2 with motion and sensor noise), a microphone's
// sound in 20 ms pieces, device records for the controller, feeders that never make the recording
// drop a frame, and the checks that a run did the work it claims (every frame offered is in the file).
//
// A benchmark whose sides did not do the same work refuses: it says why on stderr, its run is marked
// as an error and main exits non-zero, so no ratio of unequal work is ever printed as a result.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DevRecordAccess.h"
#include "devices/AudioDev.h"
#include "devices/UsbDev.h"
#include "morphex/MorphexTestControl.h"
#include "recording/ConvertBase.h"
#include "recording/UsbDevRecordController.h"
#include "usbsim/UsbStream.h"

namespace recordbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kPcmFrameMs = 20;

// Set by refuse(); main returns non-zero when it is.
inline bool& refused()
{
    static bool r = false;
    return r;
}

inline void refuse(benchmark::State& state, const std::string& why)
{
    std::fprintf(stderr, "REFUSED: %s\n", why.c_str());
    refused() = true;
    state.SkipWithError(why.c_str());
}

// A microphone's sound: one second of 48 kHz 16-bit stereo, a 440 Hz tone over a faint hiss, that
// repeats without a seam (the tone makes whole cycles in it). A feeder hands it on 20 ms at a time,
// piece after piece, as a camera delivers its sound: one 20 ms piece sent again and again would click
// fifty times a second, which no microphone does, and give the MP3 encoder other work.
inline std::vector<uint8_t> pcmSecond()
{
    usbsim::AudioFormat format;
    format.channels = 2;
    format.sampleRate = 48000;
    format.bitsPerSample = 16;
    std::vector<uint8_t> out = usbsim::GeneratePcm(format, 0, format.sampleRate);
    uint32_t seed = 1;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 25) - 64; // within +-64 of 32,767
        const int v = int(int16_t(uint16_t(out[i] | (out[i + 1] << 8)))) + noise;
        const auto s = uint16_t(int16_t(std::max(-32768, std::min(32767, v))));
        out[i] = uint8_t(s & 0xff);
        out[i + 1] = uint8_t(s >> 8);
    }
    return out;
}

constexpr int kPcmPieces = 1000 / kPcmFrameMs; // 20 ms pieces in the second

// The bytes of one 20 ms piece of `second`, and where the `index`th piece from the recording's start is.
inline size_t pcmPieceBytes(const std::vector<uint8_t>& second)
{
    return second.size() / kPcmPieces;
}

inline const uint8_t* pcmPiece(const std::vector<uint8_t>& second, int index)
{
    return second.data() + size_t(index % kPcmPieces) * pcmPieceBytes(second);
}

// The simulator's own MJPEG loop: a flat test pattern, about 50 KB a frame.
inline std::vector<std::vector<uint8_t>> simulatorJpegs()
{
    usbsim::VideoMode mode;
    mode.streamType = usbsim::StreamMjpeg;
    mode.width = kWidth;
    mode.height = kHeight;
    mode.frameRate = kFps;
    std::vector<std::vector<uint8_t>> out;
    if (const auto loop = usbsim::GetEncodedLoop(QStringLiteral("Bench Cam"), mode)) {
        for (const auto& f : loop->frames) {
            out.push_back(f.data);
        }
    }
    return out;
}

// Frame i of a scene that moves and is noisy the way a camera's picture is: a scrolling colour
// gradient, two boxes crossing it and noise of +-`noise` on every channel of every pixel.
inline QImage movingScene(int i, int noise)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    uint32_t seed = 0x9e3779b9u * uint32_t(i + 1);
    const auto rnd = [&seed, noise]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return int(seed % uint32_t(2 * noise + 1)) - noise;
    };
    const auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int boxX = (i * 24) % (kWidth - 400);
    const int boxY = (i * 12) % (kHeight - 300);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            int r = (x + 6 * i) * 255 / (kWidth + 200);
            int g = (y + 3 * i) * 255 / (kHeight + 100);
            int b = 255 - ((x + y) / 12 % 256);
            if (x >= boxX && x < boxX + 400 && y >= 200 && y < 500) {
                r = 240, g = 230, b = 40;
            } else if (y >= boxY && y < boxY + 300 && x >= 1300 && x < 1600) {
                r = 30, g = 60, b = 200;
            }
            line[x] = qRgb(clamp(r + rnd()), clamp(g + rnd()), clamp(b + rnd()));
        }
    }
    return img;
}

// MJPEG of the moving scene at the quality a 1080p webcam sends, about 330 KB a frame.
inline std::vector<std::vector<uint8_t>> realisticJpegs(int count)
{
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> jpeg;
        if (!usbsim::EncodeJpeg(movingScene(i, 10), 86, &jpeg)) {
            return {};
        }
        out.push_back(std::move(jpeg));
    }
    return out;
}

// The moving scene as a raw camera sends it (YUY2) and as the encoder takes it (I420, planes Y, U,
// V): the planar frames are what the recording's own repacker makes of the YUY2 ones, so both sides
// of a comparison encode the very same pictures.
struct RawClip
{
    std::vector<std::vector<uint8_t>> yuy2;
    std::vector<std::vector<uint8_t>> i420;
};

inline RawClip rawClip(int count, int noise)
{
    RawClip clip;
    const size_t ySize = size_t(kWidth) * kHeight;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> yuy2;
        usbsim::ConvertToYuy2(movingScene(i, noise), &yuy2);
        std::vector<uint8_t> yv12(ySize * 3 / 2);
        camwise::YUY2ToYV12(yuy2.data(), kWidth, kHeight, yv12.data());
        std::vector<uint8_t> i420(yv12.size());
        std::memcpy(i420.data(), yv12.data(), ySize);
        std::memcpy(i420.data() + ySize, yv12.data() + ySize + ySize / 4, ySize / 4); // U
        std::memcpy(i420.data() + ySize + ySize / 4, yv12.data() + ySize, ySize / 4); // V
        clip.yuy2.push_back(std::move(yuy2));
        clip.i420.push_back(std::move(i420));
    }
    return clip;
}

// A camera and a microphone record as the manager would hold them. No SDK is started, so the
// recorder's stream requests fail and the frames come from a feeder instead.
struct Devices
{
    explicit Devices(int32_t streamType = USB_STREAM_MJPEG)
    {
        tagUSB_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        camera.reset(new camwise::UsbDev(info));
        camwise::test::DevRecordAccess::edit(*camera, [&](const camwise::test::DevRecordAccess::Fields& c) {
            c.videoParam().dwStreamType = streamType;
            c.videoParam().dwWidth = kWidth;
            c.videoParam().dwHeight = kHeight;
            c.videoParam().dwFrameRate = kFps;
        });
        microphone.reset(new camwise::AudioDev(info));
        camwise::test::DevRecordAccess::edit(*microphone,
                                             [](const camwise::test::DevRecordAccess::AudioFields& m) {
                                                 std::memset(&m.chosenAudioParam(), 0, sizeof(UsbAudioParam));
                                                 UsbAudioParam& f = m.audioCap(0);
                                                 std::memset(&f, 0, sizeof(f));
                                                 f.wFormatTag = 1;
                                                 f.nChannels = 2;
                                                 f.nSamplesPerSec = 48000;
                                                 f.nAvgBytesPerSec = 192000;
                                                 f.nBlockAlign = 4;
                                                 f.wBitsPerSample = 16;
                                                 m.audioCapCount() = 1;
                                             });
    }
    std::unique_ptr<camwise::UsbDev> camera;
    std::unique_ptr<camwise::AudioDev> microphone;
};

// How a feeder paces the frames:
//  - KeepUp: as fast as the recording writes, never faster. A video frame is handed in only while
//    the frames on their way (the controller's queue, the one its worker feeds, Morphex's queue) leave
//    room in Morphex's queue, whose cap is `window` frames. Waits are sleeps of `poll`; with
//    `waitForEncoder`, while Morphex's queue is what is full the feeder sleeps until an encoder takes
//    a frame (woken by Morphex's test seam), so that for frames that take tens of milliseconds to
//    encode its own wake-ups do not take the encoder's processor (and count as our processor time).
//    The memory benchmark keeps plain sleeps: a feeder woken at once keeps every queue fuller and
//    so measures a higher peak than the same code fed by a camera. With several recordings each
//    feeder counts the longest of their Morphex queues, so none of them can overflow.
//  - RealTime: frame v at v / 30 s after `start` on the wall clock, as a camera delivers them.
struct Pace
{
    enum Kind
    {
        KeepUp,
        RealTime
    } kind = KeepUp;
    int window = 16;
    std::chrono::microseconds poll{100};
    bool waitForEncoder = false;
    std::chrono::steady_clock::time_point start{};
};

// The calling thread's processor time in seconds.
inline double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of a feeding thread: all of it, and the part spent inside the controller's sink (its
// copy of each frame and the hand-off to the worker), which is the recording's work. The rest is the
// feeder's own, the pacing and waiting of the camera's stand-in: a camera's thread does that work
// whether or not anything records, so a benchmark of the recording takes it out of its side.
struct FeederClock
{
    double total = 0;
    double inSink = 0;
    double own() const { return total - inSink; }
};

// Hands `videoFrames` video frames (cycling through `video`) and the sound of the same time (20 ms
// pieces of `pcmSecond`, in order) to the controller's sink, in arrival order. The sink's queue never
// overflows: the feeder waits while it is full. Morphex's queue is kept from overflowing by the pace. With
// `clock`, the feeding thread's processor time is measured into it.
inline void feed(camwise::UsbDevRecordController& c, const std::vector<std::vector<uint8_t>>& video,
                 int32_t streamType, const std::vector<uint8_t>& pcmSecond, int videoFrames, const Pace& pace,
                 FeederClock* clock = nullptr)
{
    const double start = clock ? threadCpu() : 0;
    int audioSent = 0;
    auto push = [&c, &pace, clock](tagUSB_FRAME_INFO& f) {
        while (c.queuedFrameCount() >= camwise::UsbDevRecordController::kMaxQueuedFrames) {
            std::this_thread::sleep_for(pace.poll);
        }
        if (!clock) {
            c.saveRecordStream(nullptr, MX_DATA_NONE, &f);
            return;
        }
        const double before = threadCpu();
        c.saveRecordStream(nullptr, MX_DATA_NONE, &f);
        clock->inSink += threadCpu() - before;
    };
    for (int v = 0; v < videoFrames; ++v) {
        const int videoMs = v * 1000 / kFps;
        if (pace.kind == Pace::RealTime) {
            std::this_thread::sleep_until(pace.start + std::chrono::milliseconds(videoMs));
        } else {
            // This frame and the one the worker may be feeding right now must still fit.
            for (;;) {
                const uint64_t taken = morphex::test::VideoFramesTaken();
                const int inMorphex = morphex::test::QueuedVideoFrames(nullptr);
                if (c.queuedFrameCount() + inMorphex + 2 <= pace.window) {
                    break;
                }
                if (pace.waitForEncoder && inMorphex + 2 > pace.window) {
                    // Only the encoder can make room: sleep until it takes a frame, as a camera's
                    // thread sleeps between frames, rather than waking to look.
                    morphex::test::WaitForVideoFrameTaken(taken, 100);
                } else {
                    std::this_thread::sleep_for(pace.poll); // the controller's worker is handing frames on
                }
            }
        }
        while (audioSent * kPcmFrameMs <= videoMs) {
            tagUSB_FRAME_INFO a{};
            a.nTimeStamp = audioSent * kPcmFrameMs;
            a.dwStreamType = USB_STREAM_PCM;
            a.dwFrameNum = uint32_t(audioSent);
            a.pBuffer = const_cast<uint8_t*>(pcmPiece(pcmSecond, audioSent));
            a.dwBufSize = uint32_t(pcmPieceBytes(pcmSecond));
            push(a);
            ++audioSent;
        }
        const std::vector<uint8_t>& data = video[size_t(v) % video.size()];
        tagUSB_FRAME_INFO f{};
        f.nTimeStamp = videoMs;
        f.dwStreamType = uint32_t(streamType);
        f.dwWidth = kWidth;
        f.dwHeight = kHeight;
        f.dwFrameRate = kFps;
        f.dwFrameNum = uint32_t(v);
        f.pBuffer = const_cast<uint8_t*>(data.data());
        f.dwBufSize = uint32_t(data.size());
        push(f);
    }
    if (clock) {
        clock->total += threadCpu() - start;
    }
}

// The one AVI a recording left in `folder`; empty when there is none.
inline QString aviIn(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QStringList() << "*.avi", QDir::Files);
    return files.isEmpty() ? QString() : QDir(folder).filePath(files.first());
}

// Video packets in a file as ffprobe counts them (-1: the file cannot be read).
inline int videoPackets(const QString& file)
{
    if (file.isEmpty()) {
        return -1;
    }
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", file});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    const int n = p.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? n : -1;
}

// Keeps each benchmark's adjusted real time, so main can print one run's time against another's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of the benchmark called name (whatever its arguments); 0 when it did not run.
    double time(const char* name) const
    {
        const std::string prefix = std::string(name) + "/";
        for (const auto& t : m_times) {
            if (t.first.rfind(prefix, 0) == 0) {
                return t.second;
            }
        }
        return 0.0;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace recordbench
