// Recording raw cameras: 1080p YUY2 frames encoded to H.264 through the recording controller
// (sink, queue, worker, repacking, Morphex's encoder thread, AVI) against
// "ffmpeg -f rawvideo -pix_fmt yuyv422 ... -c:v libx264" with the same preset and quality on the
// same frames, piped in from memory. Printed: ffmpeg's time divided by ours (>= 1: at least as
// fast); four 1080p30 YUY2 cameras recorded at once in real time, frames written / frames offered;
// the file size of a minute against the raw planar video it replaces.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "RecordBench.h"
#include "morphex/MorphexTestControl.h"
#include "usbsim/UsbStream.h"

namespace {

constexpr int kFrames = 300; // ten seconds at 30 fps
constexpr int kLoopFrames = 30;
constexpr int kCameras = 4;
constexpr int kLiveSeconds = 10;

const std::vector<std::vector<uint8_t>>& frames()
{
    static std::vector<std::vector<uint8_t>> f;
    if (f.empty()) {
        usbsim::VideoMode mode;
        mode.streamType = usbsim::StreamYuy2;
        mode.width = recordbench::kWidth;
        mode.height = recordbench::kHeight;
        mode.frameRate = recordbench::kFps;
        for (int i = 0; i < kLoopFrames; ++i) {
            std::vector<uint8_t> yuy2;
            usbsim::ConvertToYuy2(
                usbsim::RenderTestPattern("Bench Cam", mode, i * 1000 / recordbench::kFps, uint32_t(i)),
                &yuy2);
            f.push_back(std::move(yuy2));
        }
    }
    return f;
}

const std::vector<uint8_t>& pcm()
{
    static const std::vector<uint8_t> p = recordbench::makeMedia().pcm;
    return p;
}

struct YuyvDevices : recordbench::Devices
{
    YuyvDevices() { camera->m_videoParam.dwStreamType = USB_STREAM_YUY2; }
};

// Hands frame v (and the audio up to its time) to the sink. `audioSent` carries across calls.
void push(camwise::UsbDevRecordController& c, int v, int& audioSent)
{
    auto put = [&c](tagUSB_FRAME_INFO& f) {
        while (c.queuedFrameCount() >= camwise::UsbDevRecordController::kMaxQueuedFrames) {
            std::this_thread::yield();
        }
        c.saveRecordStream(nullptr, MX_DATA_NONE, &f);
    };
    const int videoMs = v * 1000 / recordbench::kFps;
    while (audioSent * recordbench::kPcmFrameMs <= videoMs) {
        tagUSB_FRAME_INFO a{};
        a.nTimeStamp = audioSent * recordbench::kPcmFrameMs;
        a.dwStreamType = USB_STREAM_PCM;
        a.dwFrameNum = uint32_t(audioSent);
        a.pBuffer = const_cast<uint8_t*>(pcm().data());
        a.dwBufSize = uint32_t(pcm().size());
        put(a);
        ++audioSent;
    }
    const std::vector<uint8_t>& data = frames()[size_t(v) % frames().size()];
    tagUSB_FRAME_INFO f{};
    f.nTimeStamp = videoMs;
    f.dwStreamType = USB_STREAM_YUY2;
    f.dwWidth = recordbench::kWidth;
    f.dwHeight = recordbench::kHeight;
    f.dwFrameRate = recordbench::kFps;
    f.dwFrameNum = uint32_t(v);
    f.pBuffer = const_cast<uint8_t*>(data.data());
    f.dwBufSize = uint32_t(data.size());
    put(f);
}

int videoPackets(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QStringList() << "*.avi", QDir::Files);
    if (files.isEmpty()) {
        return 0;
    }
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", QDir(folder).filePath(files.first())});
    p.waitForFinished(120000);
    return p.readAllStandardOutput().trimmed().toInt();
}

double fileMegabytes(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QStringList() << "*.avi", QDir::Files);
    return files.isEmpty() ? 0 : QFileInfo(QDir(folder).filePath(files.first())).size() / 1e6;
}

std::map<std::string, double> g_counters;

// As fast as the encoder goes: frames are handed in batches and the next batch waits until Morphex
// has taken the last, so its queue never overflows and every frame is encoded.
void BM_ControllerEncode(benchmark::State& state)
{
    frames();
    YuyvDevices devices;
    for (auto _ : state) {
        QTemporaryDir dir;
        camwise::UsbDevRecordController c;
        if (!c.startRecord(devices.camera.get(), devices.microphone.get(), dir.path().toStdString())) {
            state.SkipWithError("start failed");
            return;
        }
        int audioSent = 0;
        for (int v = 0; v < kFrames; ++v) {
            push(c, v, audioSent);
            if (v % 8 == 7) {
                morphex::test::WaitUntilWritten(nullptr);
            }
        }
        c.stopRecord(); // false: the SDK's streams were never started; the file is complete
        state.PauseTiming();
        const int written = videoPackets(dir.path());
        if (written != kFrames) {
            state.SkipWithError("frames were dropped");
            return;
        }
        g_counters["file_MB"] = fileMegabytes(dir.path());
        state.counters["file_MB"] = g_counters["file_MB"];
        state.ResumeTiming();
    }
}

void BM_FfmpegX264(benchmark::State& state)
{
    frames();
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::string cmd =
            "ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s " + std::to_string(recordbench::kWidth) +
            "x" + std::to_string(recordbench::kHeight) + " -r " + std::to_string(recordbench::kFps) +
            " -i - -c:v libx264 -preset " MX_H264_PRESET " -crf " MX_H264_CRF " -g " +
            std::to_string(2 * recordbench::kFps) + " -bf 0 -pix_fmt yuv420p '" +
            dir.filePath("out.avi").toStdString() + "'";
        FILE* ffmpeg = popen(cmd.c_str(), "w");
        if (!ffmpeg) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        for (int v = 0; v < kFrames; ++v) {
            const auto& f = frames()[size_t(v) % frames().size()];
            fwrite(f.data(), 1, f.size(), ffmpeg);
        }
        if (pclose(ffmpeg) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

// Four cameras at their own pace (30 fps on the wall clock) for ten seconds, each with its own
// feeding thread as the SDK's stream threads would be.
void BM_FourLiveCameras(benchmark::State& state)
{
    frames();
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<camwise::UsbDevRecordController>> controllers;
        std::vector<std::unique_ptr<YuyvDevices>> devices;
        for (int i = 0; i < kCameras; ++i) {
            dirs.emplace_back(new QTemporaryDir);
            devices.emplace_back(new YuyvDevices);
            controllers.emplace_back(new camwise::UsbDevRecordController);
            if (!controllers.back()->startRecord(devices.back()->camera.get(),
                                                 devices.back()->microphone.get(),
                                                 dirs.back()->path().toStdString())) {
                state.SkipWithError("start failed");
                return;
            }
        }
        const int offered = kLiveSeconds * recordbench::kFps;
        std::vector<std::thread> cameras;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCameras; ++i) {
            cameras.emplace_back([&, i] {
                int audioSent = 0;
                for (int v = 0; v < offered; ++v) {
                    std::this_thread::sleep_until(start +
                                                  std::chrono::milliseconds(v * 1000 / recordbench::kFps));
                    push(*controllers[size_t(i)], v, audioSent);
                }
            });
        }
        for (auto& t : cameras) {
            t.join();
        }
        for (auto& c : controllers) {
            c->stopRecord();
        }
        int written = 0;
        for (const auto& d : dirs) {
            written += videoPackets(d->path());
        }
        g_counters["live_ratio"] = double(written) / (offered * kCameras);
        state.counters["written_per_offered"] = g_counters["live_ratio"];
    }
}

BENCHMARK(BM_ControllerEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegX264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FourLiveCameras)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    recordbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&reporter](const char* name) { return reporter.time(name); };
    const double ours = time("BM_ControllerEncode");
    const double ffmpeg = time("BM_FfmpegX264");
    std::printf("\n%d frames of %dx%d YUY2 to H.264 (preset %s, crf %s)\n", kFrames, recordbench::kWidth,
                recordbench::kHeight, MX_H264_PRESET, MX_H264_CRF);
    if (ours > 0 && ffmpeg > 0) {
        std::printf("  ffmpeg -c:v libx264 time / our time (>= 1.00: at least as fast): %.2f\n",
                    ffmpeg / ours);
    }
    if (g_counters.count("live_ratio")) {
        std::printf("  %d cameras at 1080p30 for %d s: frames written / frames offered: %.3f\n", kCameras,
                    kLiveSeconds, g_counters["live_ratio"]);
    }
    if (g_counters.count("file_MB")) {
        const double minutes = kFrames / double(recordbench::kFps) / 60.0;
        const double raw =
            double(recordbench::kWidth) * recordbench::kHeight * 3 / 2 * recordbench::kFps * 60 / 1e6;
        std::printf("  one minute: %.1f MB as H.264 with MP3, %.0f MB as the raw planar video it replaces\n",
                    g_counters["file_MB"] / minutes, raw);
    }
    benchmark::Shutdown();
    return 0;
}
