// Recording raw cameras: 300 frames (ten seconds) of 1080p YUY2 with motion and sensor noise encoded
// to H.264 through the recording controller (sink, queue, worker, repacking, Morphex's encoder
// thread, AVI with MP3 audio), against two references encoding the very same pictures with the same
// libx264 settings (Morphex.h: preset, tuning, quality, threads, a keyframe every two seconds, no
// B-frames):
//  - ffmpeg reading the frames from a file in libx264's own input format (raw I420), so neither its
//    input path nor a conversion is timed;
//  - libx264 alone through libavcodec in this process, frames from memory, packets discarded: the
//    encoder's own time, the limit of what a recording can reach.
// Also four 1080p30 cameras recorded at once in real time: frames written / frames offered.
//
// Same work, checked: every file must hold all 300 frames, both files must carry the same x264
// settings (the options string the encoder writes into the stream, threads included), and their
// video must be within 10 % of each other in size. A run that fails any of this is refused.
//
// Also printed: the process's CPU per frame on each side, so what our side spends beyond the encoder
// (the sink's copy, the repacking, the queues' hand-offs, the audio) shows apart from the wall time.
//
// The three encodings run one frame set at a time, five rounds each, in a shuffled order (the
// library's random interleaving), and each side's time is its median: on a machine shared with other
// work, a burst of load then falls on all sides alike instead of on whichever ran during it.
//
// Printed last: our time over x264's own time (<= 1.10 is the goal).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "RecordBench.h"

namespace {

constexpr int kFrames = 300; // ten seconds at 30 fps
constexpr int kLoopFrames = 30;
constexpr int kCameras = 4;
constexpr int kLiveSeconds = 10;
// Noise on every channel: with the motion this makes about 15 Mbit/s at CRF 23, a lit room's picture.
constexpr int kNoise = 10;
constexpr int kKeyInterval = 2 * recordbench::kFps;
constexpr int kRounds = 5;

const recordbench::RawClip& clip()
{
    static const recordbench::RawClip c = recordbench::rawClip(kLoopFrames, kNoise);
    return c;
}

const std::vector<uint8_t>& pcm()
{
    static const std::vector<uint8_t> p = recordbench::pcmFrame();
    return p;
}

// The options string x264 writes into its first SEI ("cabac=0 ref=1 ... threads=4 ... crf=23.0 ..."):
// the settings the file was really encoded with. Empty when none is found.
std::string x264Options(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = f.read(4 << 20);
    const int at = head.indexOf("options: ");
    if (at < 0) {
        return {};
    }
    const int end = head.indexOf('\0', at);
    return head.mid(at + 9, end < 0 ? 2000 : end - at - 9).toStdString();
}

// Bytes of video in a file (sum of its video packets); -1 when it cannot be read.
qint64 videoBytes(const QString& file)
{
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0", file});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        return -1;
    }
    qint64 sum = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        sum += line.trimmed().toLongLong();
    }
    return sum;
}

struct Output
{
    std::string options;
    qint64 videoBytes = -1;
};
Output g_ours;
Output g_ffmpeg;
double g_liveRatio = -1;
double g_x264Mbits = 0;
// The process's CPU while each side ran, and the frames it encoded meanwhile.
double g_oursCpu = 0;
double g_oursFrames = 0;
double g_x264Cpu = 0;
double g_x264Frames = 0;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Refuses unless `file` holds every frame; fills `out` from it.
bool check(benchmark::State& state, const char* side, const QString& file, Output* out)
{
    const int frames = recordbench::videoPackets(file);
    if (frames != kFrames) {
        recordbench::refuse(state, std::string(side) + "'s file holds " + std::to_string(frames) + " of " +
                                       std::to_string(kFrames) + " frames");
        return false;
    }
    out->options = x264Options(file);
    out->videoBytes = videoBytes(file);
    if (out->options.empty() || out->videoBytes <= 0) {
        recordbench::refuse(state, std::string(side) + "'s file carries no x264 settings or no video");
        return false;
    }
    return true;
}

// As fast as the encoder goes, with no frame dropped: the feeder keeps Morphex's queue busy but never
// full (three 1080p frames fill it). A frame takes tens of milliseconds to encode, so the feeder
// looks every millisecond.
void BM_ControllerEncode(benchmark::State& state)
{
    clip();
    recordbench::Devices devices(USB_STREAM_YUY2);
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QTemporaryDir dir;
        camwise::UsbDevRecordController c;
        if (!c.startRecord(devices.camera.get(), devices.microphone.get(), dir.path().toStdString())) {
            state.SkipWithError("start failed");
            return;
        }
        recordbench::Pace pace;
        pace.window = 3;
        pace.poll = std::chrono::milliseconds(1);
        recordbench::feed(c, clip().yuy2, USB_STREAM_YUY2, pcm(), kFrames, pace);
        c.stopRecord(); // false: the SDK's streams were never started; the file is complete
        cpu += cpuSeconds() - cpu0;
        state.PauseTiming();
        if (!check(state, "our", recordbench::aviIn(dir.path()), &g_ours)) {
            return;
        }
        state.counters["video_Mbit_s"] =
            g_ours.videoBytes * 8.0 / 1e6 / (kFrames / double(recordbench::kFps));
        state.ResumeTiming();
    }
    g_oursCpu += cpu;
    g_oursFrames += double(kFrames * state.iterations());
}

// ffmpeg's input: the planar frames in a file, read ten times over for the 300 frames.
struct FfmpegInput
{
    QTemporaryDir dir;
    QString yuv;
};

const FfmpegInput& ffmpegInput()
{
    static FfmpegInput in;
    if (in.yuv.isEmpty()) {
        QFile f(in.dir.filePath("clip.yuv"));
        if (f.open(QIODevice::WriteOnly)) {
            for (const auto& frame : clip().i420) {
                f.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
            }
            in.yuv = f.fileName();
        }
    }
    return in;
}

void BM_FfmpegX264(benchmark::State& state)
{
    const FfmpegInput& in = ffmpegInput();
    if (in.yuv.isEmpty()) {
        state.SkipWithError("cannot write ffmpeg's input");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.avi");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v",
                                "error",
                                "-y",
                                "-stream_loop",
                                QString::number(kFrames / kLoopFrames - 1),
                                "-f",
                                "rawvideo",
                                "-pix_fmt",
                                "yuv420p",
                                "-s",
                                QString("%1x%2").arg(recordbench::kWidth).arg(recordbench::kHeight),
                                "-r",
                                QString::number(recordbench::kFps),
                                "-i",
                                in.yuv,
                                "-c:v",
                                "libx264",
                                "-preset",
                                MX_H264_PRESET,
                                "-tune",
                                MX_H264_TUNE,
                                "-crf",
                                MX_H264_CRF,
                                "-threads",
                                QString::number(MX_H264_THREADS),
                                "-g",
                                QString::number(kKeyInterval),
                                "-bf",
                                "0",
                                out});
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.PauseTiming();
        if (!check(state, "ffmpeg", out, &g_ffmpeg)) {
            return;
        }
        state.ResumeTiming();
    }
}

// libx264 alone on the planar frames, as Morphex's encoder is set up.
void BM_X264Own(benchmark::State& state)
{
    const recordbench::RawClip& c = clip();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("no libx264");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        enc->width = recordbench::kWidth;
        enc->height = recordbench::kHeight;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, recordbench::kFps};
        enc->framerate = AVRational{recordbench::kFps, 1};
        enc->max_b_frames = 0;
        enc->gop_size = kKeyInterval;
        enc->thread_count = MX_H264_THREADS;
        av_opt_set(enc->priv_data, "preset", MX_H264_PRESET, 0);
        av_opt_set(enc->priv_data, "tune", MX_H264_TUNE, 0);
        av_opt_set(enc->priv_data, "crf", MX_H264_CRF, 0);
        int64_t bytes = 0;
        int packets = 0;
        const auto drain = [&] {
            while (avcodec_receive_packet(enc, packet) == 0) {
                bytes += packet->size;
                ++packets;
                av_packet_unref(packet);
            }
        };
        if (avcodec_open2(enc, codec, nullptr) == 0) {
            const int ySize = recordbench::kWidth * recordbench::kHeight;
            for (int v = 0; v < kFrames; ++v) {
                uint8_t* data = const_cast<uint8_t*>(c.i420[size_t(v) % c.i420.size()].data());
                frame->format = AV_PIX_FMT_YUV420P;
                frame->width = recordbench::kWidth;
                frame->height = recordbench::kHeight;
                frame->data[0] = data;
                frame->data[1] = data + ySize;
                frame->data[2] = data + ySize + ySize / 4;
                frame->linesize[0] = recordbench::kWidth;
                frame->linesize[1] = frame->linesize[2] = recordbench::kWidth / 2;
                frame->pts = v;
                avcodec_send_frame(enc, frame);
                drain();
            }
            avcodec_send_frame(enc, nullptr);
            drain();
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        cpu += cpuSeconds() - cpu0;
        if (packets != kFrames) {
            recordbench::refuse(state, "libx264 gave " + std::to_string(packets) + " of " +
                                           std::to_string(kFrames) + " frames");
            return;
        }
        g_x264Mbits = bytes * 8.0 / 1e6 / (kFrames / double(recordbench::kFps));
    }
    g_x264Cpu += cpu;
    g_x264Frames += double(kFrames * state.iterations());
}

// Four cameras at their own pace (30 fps on the wall clock) for ten seconds, each with its own
// feeding thread as the SDK's stream threads would be.
void BM_FourLiveCameras(benchmark::State& state)
{
    clip();
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<camwise::UsbDevRecordController>> controllers;
        std::vector<std::unique_ptr<recordbench::Devices>> devices;
        for (int i = 0; i < kCameras; ++i) {
            dirs.emplace_back(new QTemporaryDir);
            devices.emplace_back(new recordbench::Devices(USB_STREAM_YUY2));
            controllers.emplace_back(new camwise::UsbDevRecordController);
            if (!controllers.back()->startRecord(devices.back()->camera.get(),
                                                 devices.back()->microphone.get(),
                                                 dirs.back()->path().toStdString())) {
                state.SkipWithError("start failed");
                return;
            }
        }
        const int offered = kLiveSeconds * recordbench::kFps;
        recordbench::Pace pace;
        pace.kind = recordbench::Pace::RealTime;
        pace.start = std::chrono::steady_clock::now();
        std::vector<std::thread> cameras;
        for (int i = 0; i < kCameras; ++i) {
            cameras.emplace_back([&, i] {
                recordbench::feed(*controllers[size_t(i)], clip().yuy2, USB_STREAM_YUY2, pcm(), offered,
                                  pace);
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
            written += std::max(0, recordbench::videoPackets(recordbench::aviIn(d->path())));
        }
        g_liveRatio = double(written) / (offered * kCameras);
        state.counters["written_per_offered"] = g_liveRatio;
    }
}

BENCHMARK(BM_ControllerEncode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRounds);
BENCHMARK(BM_FfmpegX264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRounds);
BENCHMARK(BM_X264Own)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRounds);
BENCHMARK(BM_FourLiveCameras)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Keeps each benchmark's median time over its rounds.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred) {
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the benchmark did not run or failed.
    double time(const char* name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The sides take turns unless the caller says otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    const bool chosen = std::any_of(args.begin(), args.end(), [](const char* a) {
        return std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    });
    if (!chosen) {
        args.push_back(interleave);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto time = [&reporter](const char* name) { return reporter.time(name); };
    const double ours = time("BM_ControllerEncode");
    const double ffmpeg = time("BM_FfmpegX264");
    const double own = time("BM_X264Own");
    if (!g_ours.options.empty() && !g_ffmpeg.options.empty()) {
        if (g_ours.options != g_ffmpeg.options) {
            std::fprintf(stderr, "REFUSED: the encoders' settings differ\n  ours:   %s\n  ffmpeg: %s\n",
                         g_ours.options.c_str(), g_ffmpeg.options.c_str());
            recordbench::refused() = true;
        }
        const double size = double(g_ours.videoBytes) / double(g_ffmpeg.videoBytes);
        if (size < 0.9 || size > 1.1) {
            std::fprintf(stderr, "REFUSED: our video is %.2f times ffmpeg's in size\n", size);
            recordbench::refused() = true;
        }
    }
    if (recordbench::refused()) {
        std::printf("\nrefused: the sides did not do the same work (see above); no ratio\n");
        return 1;
    }
    const double seconds = kFrames / double(recordbench::kFps);
    std::printf("\n%d frames of %dx%d with motion and noise to H.264 (x264 %s)\n", kFrames,
                recordbench::kWidth, recordbench::kHeight, g_ours.options.c_str());
    if (g_ours.videoBytes > 0 && g_ffmpeg.videoBytes > 0) {
        std::printf("  video: ours %.1f Mbit/s, ffmpeg %.1f Mbit/s, libx264 alone %.1f Mbit/s\n",
                    g_ours.videoBytes * 8.0 / 1e6 / seconds, g_ffmpeg.videoBytes * 8.0 / 1e6 / seconds,
                    g_x264Mbits);
    }
    if (g_oursFrames > 0 && g_x264Frames > 0) {
        std::printf("  CPU per frame: ours %.1f ms (all threads: sink, repacking, encoder, audio, file), "
                    "libx264 alone %.1f ms\n",
                    1000.0 * g_oursCpu / g_oursFrames, 1000.0 * g_x264Cpu / g_x264Frames);
    }
    if (g_liveRatio >= 0) {
        std::printf("  %d cameras at 1080p30 for %d s in real time: frames written / offered: %.3f\n",
                    kCameras, kLiveSeconds, g_liveRatio);
    }
    if (ours > 0 && ffmpeg > 0) {
        std::printf("  medians of %d rounds; ffmpeg (raw I420 file in) time / our time (>= 1.00: at least as "
                    "fast): %.2f\n",
                    kRounds, ffmpeg / ours);
    }
    if (ours > 0 && own > 0) {
        std::printf("our time / libx264's own time on the same frames (<= 1.10 is the goal): %.2f\n",
                    ours / own);
    }
    return 0;
}
