// The muxed recording fed 1,800 frames of 1080p MJPEG (one minute at 30 fps) with 48 kHz stereo PCM:
// from the frame sink through the queue, the worker and Morphex into an AVI (video copied, audio
// encoded to 128 kbit/s MP3), against "ffmpeg -c:v copy -c:a libmp3lame -b:a 128k" of the same frames
// into an AVI. ffmpeg reads the frames from a NUT file, already cut into packets as our sink gets them.
//
// Same work, checked: our feeder keeps pace with the recording (it never hands in more than Morphex's
// queue takes), so no frame is dropped, and the run is refused unless both files hold every video frame
// and ours is within 10 % of ffmpeg's in size. Neither side encodes video; each encodes its audio on
// one thread (ours on the recording's audio thread, beside the thread that muxes).
//
// Printed last: ffmpeg's time divided by ours (>= 1: at least as fast), net of start-up on both
// sides. ffmpeg copies ten times the frames and a run of the same command with "-t 0" (process start,
// input probing, an empty AVI) is subtracted before dividing by ten; from our time, a start and stop
// of an empty recording is subtracted.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "RecordBench.h"

namespace {

constexpr int kFrames = 1800;
constexpr int kLoops = 10;

struct Media
{
    std::vector<std::vector<uint8_t>> video = recordbench::simulatorJpegs();
    std::vector<uint8_t> pcm = recordbench::pcmSecond();
};

const Media& media()
{
    static const Media m;
    return m;
}

// What our last full recording wrote.
struct OurFile
{
    int frames = -1;
    qint64 bytes = 0;
};
OurFile g_ours;

// One recording of `frames` frames; 0 frames is a start and a stop with nothing in between.
void controllerMux(benchmark::State& state, int frames)
{
    const Media& m = media();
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
        recordbench::Pace pace;
        pace.window = 16;
        recordbench::feed(c, m.video, USB_STREAM_MJPEG, m.pcm, frames, pace);
        (void)c.stopRecord(); // false: the SDK's streams were never started; the file is complete
        if (frames == 0) {
            continue;
        }
        state.PauseTiming();
        const QString file = recordbench::aviIn(dir.path());
        g_ours.frames = recordbench::videoPackets(file);
        g_ours.bytes = QFileInfo(file).size();
        if (g_ours.frames != frames) {
            recordbench::refuse(state, "our AVI holds " + std::to_string(g_ours.frames) + " of " +
                                           std::to_string(frames) + " video frames");
            return;
        }
        state.counters["file_MB"] = double(g_ours.bytes) / 1e6;
        state.ResumeTiming();
    }
}

void BM_ControllerMux(benchmark::State& state)
{
    controllerMux(state, kFrames);
}

void BM_ControllerStartOnly(benchmark::State& state)
{
    controllerMux(state, 0);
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
    const Media& m = media();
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
        audio.write(reinterpret_cast<const char*>(recordbench::pcmPiece(m.pcm, a)),
                    qint64(recordbench::pcmPieceBytes(m.pcm)));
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
    const QString file = out.filePath("out.avi");
    args << file;
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["file_MB"] = QFileInfo(file).size() / 1e6;
    if (run == FfmpegRun::StartOnly) {
        return;
    }
    const int want = run == FfmpegRun::Tenfold ? kLoops * kFrames : kFrames;
    const int frames = recordbench::videoPackets(file);
    if (frames != want) {
        recordbench::refuse(state, "ffmpeg's AVI holds " + std::to_string(frames) + " of " +
                                       std::to_string(want) + " video frames");
        return;
    }
    if (run == FfmpegRun::Once && g_ours.bytes > 0) {
        const double size = double(g_ours.bytes) / double(QFileInfo(file).size());
        if (size < 0.9 || size > 1.1) {
            recordbench::refuse(state, "our AVI is " + std::to_string(size) + " times ffmpeg's in size");
        }
    }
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
BENCHMARK(BM_ControllerStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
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
    benchmark::Shutdown();
    const auto time = [&reporter](const char* name) { return reporter.time(name); };
    const double ours = time("BM_ControllerMux");
    const double ourStart = time("BM_ControllerStartOnly");
    const double copy = time("BM_FfmpegCopy");
    const double tenfold = time("BM_FfmpegCopyTenfold");
    const double ffmpegStart = time("BM_FfmpegStartOnly");
    if (recordbench::refused()) {
        std::printf("\nrefused: the two sides did not do the same work (see above); no ratio\n");
        return 1;
    }
    if (ours <= 0 || copy <= 0) {
        return 0;
    }
    std::printf("\n%d frames of %dx%d MJPEG with PCM into an AVI\n", kFrames, recordbench::kWidth,
                recordbench::kHeight);
    std::printf("  frames written / offered: %d / %d = %.3f; our file %.1f MB\n", g_ours.frames, kFrames,
                double(g_ours.frames) / kFrames, double(g_ours.bytes) / 1e6);
    std::printf("  start and stop alone: ours %.1f ms, ffmpeg -t 0 %.1f ms\n", ourStart, ffmpegStart);
    std::printf("  plain: ffmpeg time / our time: %.2f\n", copy / ours);
    if (tenfold > ffmpegStart && ffmpegStart > 0 && ours > ourStart) {
        std::printf("net of start-up, ((ffmpeg on 10x - ffmpeg -t 0) / 10) / (ours - our empty recording) "
                    "(>= 1.00: at least as fast): %.2f\n",
                    (tenfold - ffmpegStart) / kLoops / (ours - ourStart));
    } else {
        std::printf("net of start-up: not measurable (a run took no longer than its start)\n");
    }
    return 0;
}
