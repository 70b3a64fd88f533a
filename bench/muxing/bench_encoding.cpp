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

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EncodingBench.h"

using namespace encbench;

namespace {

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
        (void)c.stopRecord(); // false: the SDK's streams were never started; the file is complete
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
            (void)c->stopRecord(); // as above: the streams were never started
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
