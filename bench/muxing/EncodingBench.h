#pragma once
// What bench_encoding's sides share: the clip and the sound they all encode, the output each leaves
// for the equal-work checks, and how a turn of a side is timed.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

#include "RecordBench.h"

namespace encbench {

constexpr int kFrames = 300; // ten seconds at 30 fps
constexpr int kLoopFrames = 30;
constexpr int kCameras = 4;
constexpr int kLiveSeconds = 10;
// Noise on every channel: with the motion this makes about 15 Mbit/s at CRF 23, a lit room's picture.
constexpr int kNoise = 10;
constexpr int kKeyInterval = 2 * recordbench::kFps;
constexpr int kRounds = 11;

const recordbench::RawClip& clip();
// One second of a microphone's sound (recordbench::pcmSecond), fed in 20 ms pieces.
const std::vector<uint8_t>& pcm();

struct Output
{
    std::string options;
    qint64 videoBytes = -1;
};
inline Output g_ours;
inline Output g_ffmpeg;
inline Output g_x264; // libx264 alone: its first packet's settings, the bytes of its last turn
inline double g_x264Mbits = 0;

// The process's processor time so far (every thread, ended ones included), its involuntary context
// switches (a runnable thread taken off its processor for another) and its page faults.
struct Usage
{
    double cpu = 0;
    long preempted = 0;
    long faults = 0;
};

Usage usage();
double now();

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

void measured(Turn* turn, const Usage& before);

// The options string in a stretch of H.264 (x264's first SEI); empty when there is none.
std::string x264OptionsIn(const QByteArray& bytes);
// Refuses unless `file` holds every frame; fills `out` from it. `side` is said before " file".
bool check(benchmark::State& state, const char* side, const QString& file, Output* out);

// The references, each timed the way our recording is (in bench_encoding.cpp).
Turn encodeFfmpeg(benchmark::State& state);
Turn encodeX264(benchmark::State& state);
Turn encodeMp3(benchmark::State& state);

} // namespace encbench
