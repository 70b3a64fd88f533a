// The muxed recording fed 1,800 frames of 1080p MJPEG (one minute at 30 fps) with 48 kHz stereo PCM:
// from the frame sink through the queue, the worker and Morphex into an AVI, against "ffmpeg -c copy"
// of the same frames (an MJPEG stream and a PCM file) into an AVI. The ratio printed at the end is
// ffmpeg's time divided by ours (>= 1: at least as fast).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

#include "RecordBench.h"

namespace {

constexpr int kFrames = 1800;

const recordbench::Media& media()
{
    static const recordbench::Media m = recordbench::makeMedia();
    return m;
}

void BM_ControllerMux(benchmark::State& state)
{
    const recordbench::Media& m = media();
    if (m.video.empty()) {
        state.SkipWithError("no MJPEG frames");
        return;
    }
    recordbench::Devices devices;
    for (auto _ : state) {
        QTemporaryDir dir;
        camwise::UsbDevRecordController c;
        if (!c.startRecord(devices.camera.get(), devices.microphone.get(), dir.path().toStdString())) {
            state.SkipWithError("start failed");
            return;
        }
        recordbench::feed(c, m, kFrames);
        c.stopRecord(); // false: the SDK's streams were never started; the file is complete
        state.PauseTiming();
        const QStringList files = QDir(dir.path()).entryList(QStringList() << "*.avi", QDir::Files);
        state.counters["file_MB"] = files.isEmpty() ? 0 : QFileInfo(dir.filePath(files.first())).size() / 1e6;
        state.ResumeTiming();
    }
}

void BM_FfmpegCopy(benchmark::State& state)
{
    const recordbench::Media& m = media();
    if (m.video.empty()) {
        state.SkipWithError("no MJPEG frames");
        return;
    }
    QTemporaryDir dir;
    // The same frames as files for ffmpeg: the JPEGs back to back, and the PCM of the same minute.
    {
        QFile video(dir.filePath("video.mjpeg"));
        QFile audio(dir.filePath("audio.pcm"));
        if (!video.open(QIODevice::WriteOnly) || !audio.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write inputs");
            return;
        }
        for (int v = 0; v < kFrames; ++v) {
            const auto& f = m.video[size_t(v) % m.video.size()];
            video.write(reinterpret_cast<const char*>(f.data()), qint64(f.size()));
        }
        for (int a = 0; a * recordbench::kPcmFrameMs < kFrames * 1000 / recordbench::kFps; ++a) {
            audio.write(reinterpret_cast<const char*>(m.pcm.data()), qint64(m.pcm.size()));
        }
    }
    const QStringList args = {"-v",        "error", "-y",       "-f",  "mjpeg", "-framerate", "30",
                              "-i",        dir.filePath("video.mjpeg"),
                              "-f",        "s16le", "-ar",      "48000", "-ac", "2",
                              "-i",        dir.filePath("audio.pcm"),
                              "-c",        "copy",  dir.filePath("out.avi")};
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["file_MB"] = QFileInfo(dir.filePath("out.avi")).size() / 1e6;
}

BENCHMARK(BM_ControllerMux)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0, ref = 0;
    for (const auto& t : reporter.times) {
        if (t.first.rfind("BM_ControllerMux", 0) == 0) {
            ours = t.second;
        } else if (t.first.rfind("BM_FfmpegCopy", 0) == 0) {
            ref = t.second;
        }
    }
    if (ours > 0 && ref > 0) {
        std::printf("\nffmpeg -c copy time / our time for %d frames of %dx%d MJPEG with PCM: %.2f (>= 1.00: at "
                    "least as fast)\n",
                    kFrames, recordbench::kWidth, recordbench::kHeight, ref / ours);
    }
    benchmark::Shutdown();
    return 0;
}
