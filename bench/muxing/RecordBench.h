#pragma once
// What the recording benchmarks share: 1080p MJPEG frames and 20 ms PCM frames as the camera SDK
// delivers them, device records for the controller, and a feeder that hands frames to a controller's
// sink without ever overflowing its queue.
#include <QString>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devices/AudioDev.h"
#include "devices/UsbDev.h"
#include "recording/UsbDevRecordController.h"
#include "usbsim/UsbStream.h"

namespace recordbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kPcmFrameMs = 20;

struct Media
{
    std::vector<std::vector<uint8_t>> video; // a loop of encoded frames
    std::vector<uint8_t> pcm;                // one 20 ms frame, 48 kHz stereo 16-bit
};

inline Media makeMedia()
{
    Media m;
    usbsim::VideoMode mode;
    mode.streamType = usbsim::StreamMjpeg;
    mode.width = kWidth;
    mode.height = kHeight;
    mode.frameRate = kFps;
    const auto loop = usbsim::GetEncodedLoop(QStringLiteral("Bench Cam"), mode);
    if (loop) {
        for (const auto& f : loop->frames) {
            m.video.push_back(f.data);
        }
    }
    usbsim::AudioFormat format;
    format.channels = 2;
    format.sampleRate = 48000;
    format.bitsPerSample = 16;
    m.pcm = usbsim::GeneratePcm(format, 0, 48000 * kPcmFrameMs / 1000);
    return m;
}

// A camera and a microphone record as the manager would hold them. No SDK is started, so the
// recorder's stream requests fail and the frames come from the feeder instead.
struct Devices
{
    Devices()
    {
        tagUSB_DEVICE_INFO info;
        std::memset(&info, 0, sizeof(info));
        camera.reset(new camwise::UsbDev(info));
        camera->m_videoParam.dwStreamType = USB_STREAM_MJPEG;
        camera->m_videoParam.dwWidth = kWidth;
        camera->m_videoParam.dwHeight = kHeight;
        camera->m_videoParam.dwFrameRate = kFps;
        microphone.reset(new camwise::AudioDev(info));
        std::memset(&microphone->m_chosenAudioParam, 0, sizeof(UsbAudioParam));
        UsbAudioParam& f = microphone->m_audioCaps[0];
        std::memset(&f, 0, sizeof(f));
        f.wFormatTag = 1;
        f.nChannels = 2;
        f.nSamplesPerSec = 48000;
        f.nAvgBytesPerSec = 192000;
        f.nBlockAlign = 4;
        f.wBitsPerSample = 16;
        microphone->m_iAudioCapCount = 1;
    }
    std::unique_ptr<camwise::UsbDev> camera;
    std::unique_ptr<camwise::AudioDev> microphone;
};

// Hands `videoFrames` video frames and the audio of the same time to the controller's sink, in
// arrival order, waiting while the queue is full so that no frame is dropped.
inline void feed(camwise::UsbDevRecordController& c, const Media& m, int videoFrames)
{
    int audioSent = 0;
    auto push = [&c](tagUSB_FRAME_INFO& f) {
        while (c.queuedFrameCount() >= camwise::UsbDevRecordController::kMaxQueuedFrames) {
            std::this_thread::yield();
        }
        c.saveRecordStream(nullptr, MX_DATA_NONE, &f);
    };
    for (int v = 0; v < videoFrames; ++v) {
        const int videoMs = v * 1000 / kFps;
        while (audioSent * kPcmFrameMs <= videoMs) {
            tagUSB_FRAME_INFO a{};
            a.nTimeStamp = audioSent * kPcmFrameMs;
            a.dwStreamType = USB_STREAM_PCM;
            a.dwFrameNum = uint32_t(audioSent);
            a.pBuffer = const_cast<uint8_t*>(m.pcm.data());
            a.dwBufSize = uint32_t(m.pcm.size());
            push(a);
            ++audioSent;
        }
        const std::vector<uint8_t>& data = m.video[size_t(v) % m.video.size()];
        tagUSB_FRAME_INFO f{};
        f.nTimeStamp = videoMs;
        f.dwStreamType = USB_STREAM_MJPEG;
        f.dwWidth = kWidth;
        f.dwHeight = kHeight;
        f.dwFrameRate = kFps;
        f.dwFrameNum = uint32_t(v);
        f.pBuffer = const_cast<uint8_t*>(data.data());
        f.dwBufSize = uint32_t(data.size());
        push(f);
    }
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
