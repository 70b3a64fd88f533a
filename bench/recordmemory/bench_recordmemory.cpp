// Peak memory of four muxed recordings of 1080p MJPEG with 48 kHz stereo PCM running at once (one
// per preview tile), each fed from its own thread with its queue kept full. The reference is what
// buffers sized for the largest frame would take: per recording a frame buffer and a planar buffer of
// 1920 x 1080 x 4 bytes, the 4 MiB audio buffer, and ten queued copies of 1920 x 1080 x 4 bytes each
// (414.9 MB for four). The ratio printed is our peak divided by that (well below 1 is the goal).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordBench.h"

namespace {

constexpr int kRecordings = 4;
constexpr int kFramesEach = 600; // 20 s at 30 fps
constexpr double kLargestFrame = 1920.0 * 1080.0 * 4.0;
constexpr double kSizedForLargest =
    kRecordings * (2 * kLargestFrame + 4.0 * 1024 * 1024 +
                   camwise::UsbDevRecordController::kMaxQueuedFrames * kLargestFrame);

double g_peakBytes = 0;

// A field of /proc/self/status in bytes.
double statusBytes(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
        }
    }
    return 0;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out);
}

void BM_FourRecordingsPeakMemory(benchmark::State& state)
{
    const recordbench::Media m = recordbench::makeMedia();
    if (m.video.empty()) {
        state.SkipWithError("no MJPEG frames");
        return;
    }
    size_t largest = 0;
    for (const auto& f : m.video) {
        largest = std::max(largest, f.size());
    }
    std::vector<recordbench::Devices> devices(kRecordings);
    for (auto _ : state) {
        QTemporaryDir dir;
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const double baseline = statusBytes("VmRSS");
        {
            std::vector<std::unique_ptr<camwise::UsbDevRecordController>> controllers;
            for (int i = 0; i < kRecordings; ++i) {
                controllers.emplace_back(new camwise::UsbDevRecordController);
                const std::string folder = dir.path().toStdString() + "/" + std::to_string(i);
                QDir().mkpath(QString::fromStdString(folder));
                if (!controllers.back()->startRecord(devices[size_t(i)].camera.get(),
                                                     devices[size_t(i)].microphone.get(), folder)) {
                    state.SkipWithError("start failed");
                    return;
                }
            }
            std::vector<std::thread> feeders;
            for (int i = 0; i < kRecordings; ++i) {
                feeders.emplace_back([&, i] { recordbench::feed(*controllers[size_t(i)], m, kFramesEach); });
            }
            for (auto& t : feeders) {
                t.join();
            }
            for (auto& c : controllers) {
                c->stopRecord();
            }
        }
        g_peakBytes = statusBytes("VmHWM") - baseline;
    }
    state.counters["peak_MB"] = g_peakBytes / 1e6;
    state.counters["sized_for_largest_MB"] = kSizedForLargest / 1e6;
    state.counters["largest_jpeg_KB"] = double(largest) / 1e3;
}

BENCHMARK(BM_FourRecordingsPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_peakBytes > 0) {
        std::printf(
            "\npeak memory of %d recordings at once: %.1f MB; buffers sized for the largest frame: %.1f MB; "
            "ratio %.3f (well below 1 is the goal)\n",
            kRecordings, g_peakBytes / 1e6, kSizedForLargest / 1e6, g_peakBytes / kSizedForLargest);
    }
    benchmark::Shutdown();
    return 0;
}
