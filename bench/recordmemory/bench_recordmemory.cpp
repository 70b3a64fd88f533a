// Peak memory of four muxed recordings running at once (one per preview tile), 1080p with 48 kHz
// stereo PCM, each camera fed from its own thread, for three inputs:
//  - the simulator's MJPEG (a flat test pattern, about 50 KB a frame): the lightest case;
//  - realistic MJPEG (a moving, noisy scene, about 330 KB a frame), what a webcam sends;
//  - raw YUY2 (4,147,200 bytes a frame, encoded to H.264 by Morphex): the case the sizing is for.
// and two paces:
//  - kept up: each camera hands in frames as fast as its recording writes them but never more than
//    Morphex's queue takes, so every frame is written whatever the machine's load; every recording
//    must hold all 300 frames offered, or the run is refused;
//  - real time: 30 fps on the wall clock, as cameras deliver. On a machine too busy to encode four
//    1080p streams in real time, frames are dropped at full queues; its peak (every queue full) is
//    then an upper bound, and written / offered says so.
// The reference is what buffers sized for the largest frame take: per recording a frame buffer and
// a planar buffer of 1920 x 1080 x 4 bytes, the 4 MiB audio buffer and ten queued copies of
// 1920 x 1080 x 4 bytes (414.9 MB for four). Printed: our peak (VmHWM above the resident size before
// the recordings started) over that, per input and pace; the raw case kept up last (goal: <= 0.50;
// realistic MJPEG <= 0.15).
//
// Where the peak goes: a sampler reads the resident size every 2 ms and, at its highest sample, the
// heap blocks allocated (more than is resident where a buffer is never written whole, as the
// encoder's bitstream buffers) and how much of the resident memory is in transparent huge pages
// (which map 2 MB at the first byte written).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordBench.h"

namespace {

constexpr int kRecordings = 4;
constexpr int kFramesEach = 300; // 10 s at 30 fps
constexpr double kLargestFrame = 1920.0 * 1080.0 * 4.0;
constexpr double kSizedForLargest =
    kRecordings * (2 * kLargestFrame + 4.0 * 1024 * 1024 +
                   camwise::UsbDevRecordController::kMaxQueuedFrames * kLargestFrame);

enum Input
{
    SimulatorJpeg,
    RealisticJpeg,
    RawYuy2,
    InputCount
};
const char* const kInputNames[InputCount] = {"simulator MJPEG", "realistic MJPEG", "raw YUY2"};

enum PaceKind
{
    KeptUp,
    RealTime,
    PaceCount
};
const char* const kPaceNames[PaceCount] = {"kept up", "real time"};

// What the process held at its highest sampled resident size.
struct PeakSample
{
    double rss = 0;
    double heapInUse = 0; // live blocks, in the arenas and mapped on their own
    double hugePages = 0;
};

struct Result
{
    double peakBytes = 0;
    double frameKB = 0;
    double writtenPerOffered = 0;
    PeakSample atPeak;
};
Result g_results[InputCount][PaceCount];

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

double residentBytes()
{
    std::ifstream in("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    in >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

double rollupBytes(const std::string& field)
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
        }
    }
    return 0;
}

// Samples the resident size until finished and keeps the highest sample with its breakdown.
class PeakSampler
{
public:
    PeakSampler() : m_thread([this] { run(); }) {}
    ~PeakSampler() { finish(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    // Stops sampling; the highest sample.
    PeakSample finish()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_peak;
    }

private:
    void run()
    {
        while (!m_stop) {
            const double rss = residentBytes();
            if (rss > m_peak.rss) {
                const struct mallinfo2 m = mallinfo2();
                m_peak.rss = rss;
                m_peak.heapInUse = double(m.uordblks + m.hblkhd);
                m_peak.hugePages = rollupBytes("AnonHugePages");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::atomic<bool> m_stop{false};
    PeakSample m_peak;
    std::thread m_thread;
};

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out);
}

void BM_FourRecordingsPeakMemory(benchmark::State& state)
{
    const auto input = Input(state.range(0));
    const auto paceKind = PaceKind(state.range(1));
    Result& result = g_results[input][paceKind];
    std::vector<std::vector<uint8_t>> video;
    int32_t streamType = USB_STREAM_MJPEG;
    if (input == SimulatorJpeg) {
        video = recordbench::simulatorJpegs();
    } else if (input == RealisticJpeg) {
        video = recordbench::realisticJpegs(15);
    } else {
        video = recordbench::rawClip(15, 10).yuy2;
        streamType = USB_STREAM_YUY2;
    }
    const std::vector<uint8_t> pcm = recordbench::pcmSecond();
    if (video.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    double bytes = 0;
    for (const auto& f : video) {
        bytes += double(f.size());
    }
    result.frameKB = bytes / double(video.size()) / 1e3;
    std::vector<std::unique_ptr<recordbench::Devices>> devices;
    for (int i = 0; i < kRecordings; ++i) {
        devices.emplace_back(new recordbench::Devices(streamType));
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        // What an earlier run freed is handed back first, so it does not hide in the baseline.
        malloc_trim(0);
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const double baseline = statusBytes("VmRSS");
        const struct mallinfo2 heapBefore = mallinfo2();
        const double hugeBefore = rollupBytes("AnonHugePages");
        std::vector<QString> folders;
        PeakSample sampled;
        {
            PeakSampler sampler;
            // Destroyed before the sampler stops, so the whole run is sampled.
            std::vector<std::unique_ptr<camwise::UsbDevRecordController>> controllers;
            for (int i = 0; i < kRecordings; ++i) {
                controllers.emplace_back(new camwise::UsbDevRecordController);
                folders.push_back(dir.filePath(QString::number(i)));
                QDir().mkpath(folders.back());
                if (!controllers.back()->startRecord(devices[size_t(i)]->camera.get(),
                                                     devices[size_t(i)]->microphone.get(),
                                                     folders.back().toStdString())) {
                    state.SkipWithError("start failed");
                    return;
                }
            }
            recordbench::Pace pace;
            pace.kind = paceKind == RealTime ? recordbench::Pace::RealTime : recordbench::Pace::KeepUp;
            pace.window = streamType == USB_STREAM_YUY2 ? 2 : 16; // what Morphex's queue takes
            pace.start = std::chrono::steady_clock::now();
            std::vector<std::thread> feeders;
            for (int i = 0; i < kRecordings; ++i) {
                feeders.emplace_back([&, i] {
                    recordbench::feed(*controllers[size_t(i)], video, streamType, pcm, kFramesEach, pace);
                });
            }
            for (auto& t : feeders) {
                t.join();
            }
            for (auto& c : controllers) {
                (void)c->stopRecord(); // the SDK streams were never started; the file is complete
            }
            controllers.clear();
            sampled = sampler.finish();
        }
        result.peakBytes = statusBytes("VmHWM") - baseline;
        result.atPeak.rss = sampled.rss - baseline;
        result.atPeak.heapInUse = sampled.heapInUse - double(heapBefore.uordblks + heapBefore.hblkhd);
        result.atPeak.hugePages = sampled.hugePages - hugeBefore;
        state.PauseTiming();
        int written = 0;
        for (const QString& folder : folders) {
            const int frames = recordbench::videoPackets(recordbench::aviIn(folder));
            written += std::max(0, frames);
            if (paceKind == KeptUp && frames != kFramesEach) {
                recordbench::refuse(state, std::string(kInputNames[input]) + ", kept up: a recording holds " +
                                               std::to_string(frames) + " of " + std::to_string(kFramesEach) +
                                               " frames");
                result.peakBytes = 0;
                return;
            }
        }
        result.writtenPerOffered = double(written) / (kRecordings * kFramesEach);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = result.peakBytes / 1e6;
    state.counters["frame_KB"] = result.frameKB;
    state.counters["written_per_offered"] = result.writtenPerOffered;
}

BENCHMARK(BM_FourRecordingsPeakMemory)
    ->ArgsProduct({{SimulatorJpeg, RealisticJpeg, RawYuy2}, {RealTime, KeptUp}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\npeak memory of %d 1080p recordings at once against buffers sized for the largest frame "
                "(%.1f MB):\n",
                kRecordings, kSizedForLargest / 1e6);
    const char* const goals[InputCount] = {"", " (goal <= 0.15)", " (goal <= 0.50)"};
    for (int i = 0; i < InputCount; ++i) {
        for (int p = PaceCount - 1; p >= 0; --p) {
            const Result& r = g_results[i][p];
            if (r.peakBytes <= 0) {
                continue;
            }
            const bool upperBound = p == RealTime && r.writtenPerOffered < 1.0;
            std::printf("%s, %.0f KB a frame, %s: %.1f MB, written / offered %.3f%s, ratio %.3f%s\n",
                        kInputNames[i], r.frameKB, kPaceNames[p], r.peakBytes / 1e6, r.writtenPerOffered,
                        upperBound ? " (the machine did not keep up: every queue full, an upper bound)" : "",
                        r.peakBytes / kSizedForLargest, p == KeptUp ? goals[i] : "");
            std::printf(
                "  at the highest sample (%.1f MB): heap blocks allocated %.1f MB, in transparent huge "
                "pages %.1f MB\n",
                r.atPeak.rss / 1e6, r.atPeak.heapInUse / 1e6, r.atPeak.hugePages / 1e6);
        }
    }
    return recordbench::refused() ? 1 : 0;
}
