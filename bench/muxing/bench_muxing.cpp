// The muxed recording fed 1,800 frames of 1080p MJPEG (one minute at 30 fps) with 48 kHz stereo PCM:
// from the frame sink through the queue, the worker and Morphex into an AVI (video copied, audio
// encoded to 128 kbit/s MP3), against "ffmpeg -c:v copy -c:a libmp3lame -b:a 128k" of the same frames
// into an AVI. Two ratios are printed, ffmpeg's time divided by ours (>= 1: at
// least as fast): the plain one, and a net one in which ffmpeg copies ten times the frames, a measured
// run of the same command with "-t 0" (process start, input probing, an empty AVI) is subtracted, and
// the rest is divided by ten; at this size ffmpeg's start-up would otherwise dominate its time.
// ffmpeg reads the frames from a NUT file, already cut into packets as our sink gets them. Our time
// keeps its own fixed costs (controller, start, stop), so the net ratio does not flatter us.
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

// The reference's input: the same frames as ffmpeg would get them from a camera, already cut into
// packets. They are written once as raw files and remuxed (untimed) into a NUT file, so the timed runs
// read delimited packets as our sink gets them instead of scanning a raw MJPEG stream for markers.
struct FfmpegInput
{
    QTemporaryDir dir;
    QString nut;
    QString error;
};

const FfmpegInput& ffmpegInput()
{
    static FfmpegInput in;
    static bool made = false;
    if (made) {
        return in;
    }
    made = true;
    const recordbench::Media& m = media();
    QFile video(in.dir.filePath("video.mjpeg"));
    QFile audio(in.dir.filePath("audio.pcm"));
    if (m.video.empty() || !video.open(QIODevice::WriteOnly) || !audio.open(QIODevice::WriteOnly)) {
        in.error = "cannot write inputs";
        return in;
    }
    for (int v = 0; v < kFrames; ++v) {
        const auto& f = m.video[size_t(v) % m.video.size()];
        video.write(reinterpret_cast<const char*>(f.data()), qint64(f.size()));
    }
    for (int a = 0; a * recordbench::kPcmFrameMs < kFrames * 1000 / recordbench::kFps; ++a) {
        audio.write(reinterpret_cast<const char*>(m.pcm.data()), qint64(m.pcm.size()));
    }
    video.close();
    audio.close();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v",
                            "error",
                            "-y",
                            "-f",
                            "mjpeg",
                            "-framerate",
                            "30",
                            "-i",
                            video.fileName(),
                            "-f",
                            "s16le",
                            "-ar",
                            "48000",
                            "-ac",
                            "2",
                            "-i",
                            audio.fileName(),
                            "-c",
                            "copy",
                            in.dir.filePath("input.nut")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        in.error = "ffmpeg cannot prepare its input";
        return in;
    }
    QFile::remove(video.fileName());
    QFile::remove(audio.fileName());
    in.nut = in.dir.filePath("input.nut");
    return in;
}

// How ffmpeg is run: on the frames once, on the frames read ten times over ("-stream_loop 9", 18,000
// frames), or with "-t 0", which starts the process, opens and probes the input and writes an empty
// AVI: the fixed cost that the net figure subtracts.
enum class FfmpegRun
{
    Once,
    Tenfold,
    StartOnly
};
constexpr int kLoops = 10;

void runFfmpeg(benchmark::State& state, FfmpegRun run)
{
    const FfmpegInput& in = ffmpegInput();
    if (in.nut.isEmpty()) {
        state.SkipWithError(qPrintable(in.error));
        return;
    }
    QTemporaryDir out;
    QStringList args = {"-v", "error", "-y"};
    if (run == FfmpegRun::Tenfold) {
        args << "-stream_loop" << QString::number(kLoops - 1);
    }
    args << "-i" << in.nut << "-c:v"
         << "copy"
         << "-c:a"
         << "libmp3lame"
         << "-b:a"
         << "128k";
    if (run == FfmpegRun::StartOnly) {
        args << "-t"
             << "0";
    }
    args << out.filePath("out.avi");
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["file_MB"] = QFileInfo(out.filePath("out.avi")).size() / 1e6;
}

void BM_FfmpegCopy(benchmark::State& state)
{
    runFfmpeg(state, FfmpegRun::Once);
}

void BM_FfmpegCopyTenfold(benchmark::State& state)
{
    runFfmpeg(state, FfmpegRun::Tenfold);
}

void BM_FfmpegStartOnly(benchmark::State& state)
{
    runFfmpeg(state, FfmpegRun::StartOnly);
}

BENCHMARK(BM_ControllerMux)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopyTenfold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    recordbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&reporter](const char* name) { return reporter.time(name); };
    const double ours = time("BM_ControllerMux");
    const double copy = time("BM_FfmpegCopy");
    const double tenfold = time("BM_FfmpegCopyTenfold");
    const double startOnly = time("BM_FfmpegStartOnly");
    if (ours > 0 && copy > 0) {
        std::printf("\n%d frames of %dx%d MJPEG with PCM into an AVI (>= 1.00: at least as fast)\n", kFrames,
                    recordbench::kWidth, recordbench::kHeight);
        std::printf("  plain: ffmpeg (video copied, MP3 audio) time / our time:   %.2f\n", copy / ours);
        if (tenfold > startOnly && startOnly > 0) {
            std::printf("  net:   ((ffmpeg on 10x the frames - ffmpeg -t 0) / 10) / our time: %.2f\n",
                        (tenfold - startOnly) / kLoops / ours);
        } else {
            std::printf("  net:   not measurable (the tenfold copy took no longer than starting ffmpeg)\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
