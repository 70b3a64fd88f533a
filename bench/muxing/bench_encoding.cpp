// Recording raw cameras: 300 frames (ten seconds) of 1080p YUY2 with motion and sensor noise encoded
// to H.264 through the recording controller (sink, queue, worker, repacking, Morphex's encoder
// thread, AVI with MP3 audio), against two references encoding the very same pictures with the same
// libx264 settings (Morphex.h: preset, tuning, quality, threads, a keyframe every two seconds, no
// B-frames):
//  - ffmpeg reading the frames from a file in libx264's own input format (raw I420), so neither its
//    input path nor a conversion is timed;
//  - libx264 alone through libavcodec in this process, frames from memory (handed in as
//    reference-counted buffers, so libavcodec takes them without a copy), packets discarded: the
//    encoder's own time, the limit of what a recording can reach.
// Also four 1080p30 cameras recorded at once in real time: frames written / frames offered.
//
// Same work, checked: every file must hold all 300 frames and libx264 alone must give 300 packets,
// all three streams must carry the same x264 settings (the options string the encoder writes into the
// stream, threads included), and ffmpeg's and libx264 alone's video must each be within 10 % of ours
// in size; MP3 alone must encode all of the audio. A run that fails any of this is refused.
//
// What is judged: the processor time each side spends on the 300 frames, every thread of the process
// counted (ours: the sink's copy, the repacking, the queues' hand-offs, the encoder, the MP3 audio and
// the file; libx264 alone: its encoder), our time over libx264's. The feeder that stands in for the
// camera is not the recording: its own pacing and waiting, measured on its thread's processor clock
// apart from the time it spends inside the sink, is taken out of our side (and printed), while the
// sink's copy, which runs on the feeder's thread as it runs on a camera's, stays counted.
// The wall times are printed beside it, not judged: our recording runs its steps on more threads than
// libx264 alone, so on a machine with more runnable threads than cores (this one is shared with builds
// at a load of 30 to 50 on 8 cores) the wall ratio follows the scheduler's share of the processors more
// than the work, and swings from round to round; on idle cores our extra steps run beside the encoder
// and the wall ratio falls below the processor-time ratio. So the judged figure is the larger, steadier
// one, and it counts all of the recording's work. Each side's involuntary context switches and page
// faults per frame and its processor use (processor time over wall time) are printed as the evidence
// of how much the scheduler held it back and what the kernel did for it.
//
// Turns: after one untimed warm-up turn of each side (libraries loaded, ffmpeg's input in the page
// cache, and the process settings Morphex makes at its first raw recording already in force for both
// sides), the three sides run in rounds, each round in a rotated order, back to back. A ratio is taken
// within each round, where the two sides ran seconds apart under the same load, and the median over
// the rounds is printed: on a machine shared with other work a burst of load then moves one round's
// ratio, not the result, and no side always runs first or last.
//
// The same work: our recording also writes the microphone's ten seconds as MP3, which libx264 alone
// does not. A fourth side, MP3 alone, encodes the same PCM with the same encoder settings (libmp3lame
// at 128 kbit/s, 48 kHz stereo, the samples converted to its planar format by libswresample), and
// our processor time over libx264's and MP3's together is printed beside the judged figure: what our
// recording costs beyond encoding the same video and audio (the camera's copy, the repacking to
// planes, the hand-offs, the file).
//
// Printed last: our processor time over x264's own for the same frames (<= 1.10 is the goal).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordBench.h"

namespace {

constexpr int kFrames = 300; // ten seconds at 30 fps
constexpr int kLoopFrames = 30;
constexpr int kCameras = 4;
constexpr int kLiveSeconds = 10;
// Noise on every channel: with the motion this makes about 15 Mbit/s at CRF 23, a lit room's picture.
constexpr int kNoise = 10;
constexpr int kKeyInterval = 2 * recordbench::kFps;
constexpr int kRounds = 11;

const recordbench::RawClip& clip()
{
    static const recordbench::RawClip c = recordbench::rawClip(kLoopFrames, kNoise);
    return c;
}

const std::vector<uint8_t>& pcm()
{
    static const std::vector<uint8_t> p = recordbench::pcmSecond();
    return p;
}

// The options string in a stretch of H.264 (x264's first SEI); empty when there is none.
std::string x264OptionsIn(const QByteArray& bytes)
{
    const int at = bytes.indexOf("options: ");
    if (at < 0) {
        return {};
    }
    const int end = bytes.indexOf('\0', at);
    return bytes.mid(at + 9, end < 0 ? 2000 : end - at - 9).toStdString();
}

// The options string x264 writes into its first SEI ("cabac=0 ref=1 ... threads=4 ... crf=23.0 ..."):
// the settings the file was really encoded with. Empty when none is found.
std::string x264Options(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return x264OptionsIn(f.read(4 << 20));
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
Output g_x264; // libx264 alone: its first packet's settings, the bytes of its last turn

// Refuses a peer whose encoder ran with other settings than ours (threads included) or whose video is not
// within 10 % of ours in size: it did other work.
void refuseOtherVideo(const Output& peer, const char* name)
{
    if (g_ours.options.empty() || peer.options.empty()) {
        return;
    }
    if (g_ours.options != peer.options) {
        std::fprintf(stderr, "REFUSED: %s ran with other encoder settings\n  ours: %s\n  %s: %s\n", name,
                     g_ours.options.c_str(), name, peer.options.c_str());
        recordbench::refused() = true;
    }
    const double size = double(g_ours.videoBytes) / double(peer.videoBytes);
    if (size < 0.9 || size > 1.1) {
        std::fprintf(stderr, "REFUSED: our video is %.2f times %s's in size\n", size, name);
        recordbench::refused() = true;
    }
}

double g_liveRatio = -1;
double g_x264Mbits = 0;

// The process's processor time so far (every thread, ended ones included), its involuntary context
// switches (a runnable thread taken off its processor for another) and its page faults.
struct Usage
{
    double cpu = 0;
    long preempted = 0;
    long faults = 0;
};

Usage usage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpu =
        double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.preempted = u.ru_nivcsw;
    r.faults = u.ru_minflt + u.ru_majflt;
    return r;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Refuses unless `file` holds every frame; fills `out` from it. `side` is said before " file".
bool check(benchmark::State& state, const char* side, const QString& file, Output* out)
{
    const int frames = recordbench::videoPackets(file);
    if (frames != kFrames) {
        recordbench::refuse(state, std::string(side) + " file holds " + std::to_string(frames) + " of " +
                                       std::to_string(kFrames) + " frames");
        return false;
    }
    out->options = x264Options(file);
    out->videoBytes = videoBytes(file);
    if (out->options.empty() || out->videoBytes <= 0) {
        recordbench::refuse(state, std::string(side) + " file carries no x264 settings or no video");
        return false;
    }
    return true;
}

// One turn of a side: the wall time of its encoding in seconds and the process's CPU meanwhile (not
// counted for ffmpeg, another process), or a negative time when it failed or was refused (it said
// why). Checking the file is not timed.
struct Turn
{
    double seconds = -1;
    double cpu = 0;
    long preempted = 0;
    long faults = 0;
    recordbench::FeederClock feeder; // ours only
};

void measured(Turn* turn, const Usage& before)
{
    const Usage after = usage();
    turn->cpu = after.cpu - before.cpu;
    turn->preempted = after.preempted - before.preempted;
    turn->faults = after.faults - before.faults;
}

// As fast as the encoder goes, with no frame dropped: the feeder keeps Morphex's queue busy but never
// full (two 1080p frames fill it). A frame takes tens of milliseconds to encode, so the feeder looks
// every millisecond.
Turn encodeOurs(benchmark::State& state)
{
    static const recordbench::Devices devices(USB_STREAM_YUY2);
    Turn turn;
    QTemporaryDir dir;
    const Usage u0 = usage();
    const double t0 = now();
    {
        camwise::UsbDevRecordController c;
        if (!c.startRecord(devices.camera.get(), devices.microphone.get(), dir.path().toStdString())) {
            state.SkipWithError("start failed");
            return turn;
        }
        recordbench::Pace pace;
        pace.window = 2;
        pace.poll = std::chrono::milliseconds(1);
        pace.waitForEncoder = true;
        recordbench::feed(c, clip().yuy2, USB_STREAM_YUY2, pcm(), kFrames, pace, &turn.feeder);
        c.stopRecord(); // false: the SDK's streams were never started; the file is complete
    }
    const double seconds = now() - t0;
    measured(&turn, u0);
    turn.cpu -= turn.feeder.own(); // the camera's stand-in's own work
    if (turn.feeder.own() < 0 || turn.cpu <= 0) {
        recordbench::refuse(state, "the feeder's processor time does not fit within the process's");
        return turn;
    }
    if (check(state, "our", recordbench::aviIn(dir.path()), &g_ours)) {
        turn.seconds = seconds;
    }
    return turn;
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

Turn encodeFfmpeg(benchmark::State& state)
{
    Turn turn;
    const FfmpegInput& in = ffmpegInput();
    if (in.yuv.isEmpty()) {
        state.SkipWithError("cannot write ffmpeg's input");
        return turn;
    }
    QTemporaryDir dir;
    const QString out = dir.filePath("out.avi");
    const double t0 = now();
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
        return turn;
    }
    const double seconds = now() - t0;
    if (check(state, "ffmpeg's", out, &g_ffmpeg)) {
        turn.seconds = seconds;
    }
    return turn;
}

// libx264 alone on the planar frames, as Morphex's encoder is set up.
Turn encodeX264(benchmark::State& state)
{
    Turn turn;
    const recordbench::RawClip& c = clip();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("no libx264");
        return turn;
    }
    // The pictures go in as reference-counted buffers, as Morphex hands in its planar frames: a bare
    // picture would first be copied by libavcodec into one of its own, work that is not the encoder's.
    std::vector<AVBufferRef*> pictures;
    for (const auto& picture : c.i420) {
        pictures.push_back(av_buffer_create(
            const_cast<uint8_t*>(picture.data()), picture.size(), [](void*, uint8_t*) {}, nullptr,
            AV_BUFFER_FLAG_READONLY));
    }
    if (std::find(pictures.begin(), pictures.end(), nullptr) != pictures.end()) {
        for (AVBufferRef*& picture : pictures) {
            av_buffer_unref(&picture);
        }
        state.SkipWithError("no memory for the pictures' references");
        return turn;
    }
    const Usage u0 = usage();
    const double t0 = now();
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
    std::string options;
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            if (packets == 0) {
                options = x264OptionsIn(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(packet->data), packet->size));
            }
            bytes += packet->size;
            ++packets;
            av_packet_unref(packet);
        }
    };
    if (avcodec_open2(enc, codec, nullptr) == 0) {
        const int ySize = recordbench::kWidth * recordbench::kHeight;
        for (int v = 0; v < kFrames; ++v) {
            AVBufferRef* picture = pictures[size_t(v) % pictures.size()];
            frame->buf[0] = av_buffer_ref(picture);
            uint8_t* data = picture->data;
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
            av_frame_unref(frame);
            drain();
        }
        avcodec_send_frame(enc, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    const double seconds = now() - t0;
    measured(&turn, u0);
    for (AVBufferRef*& picture : pictures) {
        av_buffer_unref(&picture);
    }
    if (packets != kFrames) {
        recordbench::refuse(state, "libx264 gave " + std::to_string(packets) + " of " +
                                       std::to_string(kFrames) + " frames");
        return turn;
    }
    if (options.empty()) {
        recordbench::refuse(state, "libx264 alone wrote no settings into its stream");
        return turn;
    }
    g_x264.options = options;
    g_x264.videoBytes = bytes;
    g_x264Mbits = bytes * 8.0 / 1e6 / (kFrames / double(recordbench::kFps));
    turn.seconds = seconds;
    return turn;
}

// The audio our recording writes for the 300 frames (the feeder's 20 ms chunks up to the last frame's
// time), encoded as Morphex encodes it; packets discarded.
Turn encodeMp3(benchmark::State& state)
{
    Turn turn;
    const int chunkSamples = int(recordbench::pcmPieceBytes(pcm()) / 4); // 16-bit stereo
    const int chunks = (kFrames - 1) * 1000 / recordbench::kFps / recordbench::kPcmFrameMs + 1;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec) {
        state.SkipWithError("no MP3 encoder");
        return turn;
    }
    const Usage u0 = usage();
    const double t0 = now();
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwrContext* swr = nullptr;
    av_channel_layout_default(&enc->ch_layout, 2);
    enc->sample_rate = 48000;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    enc->bit_rate = 128000;
    int64_t samplesIn = 0;
    int64_t samplesOut = 0;
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_unref(packet);
        }
    };
    if (avcodec_open2(enc, codec, nullptr) == 0 &&
        swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, 48000, &enc->ch_layout, AV_SAMPLE_FMT_S16,
                            48000, 0, nullptr) == 0 &&
        swr_init(swr) == 0) {
        const int frameSize = enc->frame_size;
        // Whole encoder frames out of the chunks, as Morphex's FIFO hands them on.
        for (int i = 0; i < chunks; ++i) {
            const uint8_t* in = recordbench::pcmPiece(pcm(), i);
            swr_convert(swr, nullptr, 0, &in, chunkSamples);
            samplesIn += chunkSamples;
            while (swr_get_delay(swr, 48000) >= frameSize) {
                frame->format = enc->sample_fmt;
                frame->nb_samples = frameSize;
                frame->sample_rate = 48000;
                av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
                if (av_frame_get_buffer(frame, 0) < 0 ||
                    swr_convert(swr, frame->data, frameSize, nullptr, 0) < 0) {
                    break;
                }
                frame->pts = samplesOut;
                samplesOut += frameSize;
                avcodec_send_frame(enc, frame);
                av_frame_unref(frame);
                drain();
            }
        }
        avcodec_send_frame(enc, nullptr);
        drain();
    }
    swr_free(&swr);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    const double seconds = now() - t0;
    measured(&turn, u0);
    if (samplesOut == 0 || samplesIn - samplesOut >= 1152) { // all but a last part of a frame
        recordbench::refuse(state, "MP3 alone encoded " + std::to_string(samplesOut) + " of " +
                                       std::to_string(samplesIn) + " samples");
        return turn;
    }
    turn.seconds = seconds;
    return turn;
}

enum SideIndex
{
    Ours,
    Ffmpeg,
    X264,
    Mp3,
    SideCount
};
const char* const kSideNames[SideCount] = {"ours", "ffmpeg", "libx264 alone", "MP3 alone"};
Turn (*const kSides[SideCount])(benchmark::State&) = {encodeOurs, encodeFfmpeg, encodeX264, encodeMp3};

// Every timed turn of each side, round by round.
struct Rounds
{
    std::vector<double> seconds[SideCount];
    std::vector<double> cpu[SideCount]; // not measured for ffmpeg, another process
    long preempted[SideCount] = {};
    long faults[SideCount] = {};
    std::vector<double> feederOwn; // ours: taken out of cpu[Ours]
    std::vector<double> sink;      // ours: the sink's part of the feeding thread, counted in cpu[Ours]
};
Rounds g_rounds;

double median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Side a's time over side b's in each round, lowest first.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        r.push_back(a[i] / b[i]);
    }
    std::sort(r.begin(), r.end());
    return r;
}

void printRatios(const char* what, const std::vector<double>& r)
{
    std::printf("  %s, the rounds' ratios from lowest to highest:", what);
    for (const double x : r) {
        std::printf(" %.2f", x);
    }
    std::printf("\n");
}

void BM_EncodeInTurns(benchmark::State& state)
{
    clip();
    for (auto _ : state) {
        for (int side = 0; side < SideCount; ++side) { // the warm-up turns
            if (kSides[side](state).seconds < 0) {
                return;
            }
        }
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < SideCount; ++k) {
                const int side = (round + k) % SideCount;
                const Turn turn = kSides[side](state);
                if (turn.seconds < 0) {
                    return;
                }
                g_rounds.seconds[side].push_back(turn.seconds);
                g_rounds.cpu[side].push_back(turn.cpu);
                g_rounds.preempted[side] += turn.preempted;
                g_rounds.faults[side] += turn.faults;
                if (side == Ours) {
                    g_rounds.feederOwn.push_back(turn.feeder.own());
                    g_rounds.sink.push_back(turn.feeder.inSink);
                }
            }
        }
    }
    for (int side = 0; side < SideCount; ++side) {
        state.counters[std::string(kSideNames[side]) + "_s"] = median(g_rounds.seconds[side]);
    }
    state.counters["video_Mbit_s"] = g_ours.videoBytes * 8.0 / 1e6 / (kFrames / double(recordbench::kFps));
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

BENCHMARK(BM_EncodeInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FourLiveCameras)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    refuseOtherVideo(g_ffmpeg, "ffmpeg");
    // libx264 alone is the judged peer: the same settings, threads included, and video of the same size.
    refuseOtherVideo(g_x264, "libx264 alone");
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
    if (g_liveRatio >= 0) {
        std::printf("  %d cameras at 1080p30 for %d s in real time: frames written / offered: %.3f\n",
                    kCameras, kLiveSeconds, g_liveRatio);
    }
    const size_t rounds = g_rounds.seconds[Ours].size();
    if (rounds == 0 || g_rounds.seconds[Ffmpeg].size() != rounds || g_rounds.seconds[X264].size() != rounds ||
        g_rounds.seconds[Mp3].size() != rounds) {
        return 0; // the turns were not run (filtered out)
    }
    const double frames = double(kFrames);
    const auto msPerFrame = [frames](const std::vector<double>& v) { return 1000.0 * median(v) / frames; };
    std::printf("  %zu rounds; wall time, medians: ours %.2f s, ffmpeg %.2f s, libx264 alone %.2f s\n",
                rounds, median(g_rounds.seconds[Ours]), median(g_rounds.seconds[Ffmpeg]),
                median(g_rounds.seconds[X264]));
    std::printf(
        "  ffmpeg (raw I420 file in) wall time / ours, median of the rounds' ratios (>= 1.00: at least as "
        "fast): %.2f\n",
        median(ratios(g_rounds.seconds[Ffmpeg], g_rounds.seconds[Ours])));
    const std::vector<double> wall = ratios(g_rounds.seconds[Ours], g_rounds.seconds[X264]);
    printRatios("wall time, ours / libx264 alone (beside, not judged: it follows the scheduler's share)",
                wall);
    std::printf("  wall time, ours / libx264 alone, median: %.2f\n", median(wall));
    const double totalFrames = double(rounds) * kFrames;
    std::printf(
        "  scheduler: involuntary context switches per frame: ours %.1f, libx264 alone %.1f; processor "
        "use (processor time / wall time): ours %.2f, libx264 alone %.2f\n",
        double(g_rounds.preempted[Ours]) / totalFrames, double(g_rounds.preempted[X264]) / totalFrames,
        median(g_rounds.cpu[Ours]) / median(g_rounds.seconds[Ours]),
        median(g_rounds.cpu[X264]) / median(g_rounds.seconds[X264]));
    std::printf("  page faults per frame: ours %.1f, libx264 alone %.1f\n",
                double(g_rounds.faults[Ours]) / totalFrames, double(g_rounds.faults[X264]) / totalFrames);
    std::printf(
        "  processor time per frame, medians: ours %.1f ms (every thread of the process but the feeder's "
        "own: sink, repacking, encoder, MP3 audio, file), libx264 alone %.1f ms\n",
        msPerFrame(g_rounds.cpu[Ours]), msPerFrame(g_rounds.cpu[X264]));
    std::printf(
        "  the feeding thread's clock per frame, medians: inside the sink (its copy, counted as ours) %.2f "
        "ms; the feeder's own pacing and waiting (the camera's stand-in, taken out of ours) %.2f ms\n",
        msPerFrame(g_rounds.sink), msPerFrame(g_rounds.feederOwn));
    std::vector<double> videoAndAudio;
    for (size_t i = 0; i < rounds; ++i) {
        videoAndAudio.push_back(g_rounds.cpu[X264][i] + g_rounds.cpu[Mp3][i]);
    }
    std::printf("  processor time per frame of MP3 alone (the same ten seconds of audio): %.2f ms\n",
                msPerFrame(g_rounds.cpu[Mp3]));
    std::printf(
        "  the same work: our processor time / libx264's and MP3's own together, median of the rounds' "
        "ratios: %.2f\n",
        median(ratios(g_rounds.cpu[Ours], videoAndAudio)));
    const std::vector<double> cpu = ratios(g_rounds.cpu[Ours], g_rounds.cpu[X264]);
    printRatios("processor time, ours / libx264 alone", cpu);
    std::printf(
        "our processor time / libx264's own on the same frames, median of the rounds' ratios (<= 1.10 is "
        "the goal): %.2f\n",
        median(cpu));
    return 0;
}
