#pragma once
// What the preview benchmark's cases share: the process's CPU clock, a GUI event loop that waits
// without spinning, and the table of figures that main prints.
//
// A case measures CPU per delivered frame over its run: the process's whole CPU time (every thread
// of it) over the frames that reached the screen or the callback. A case that has a peer records
// both sides under one row; main prints the ratio only when both sides delivered the same number of
// frames (within kSameWork), and refuses otherwise.
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <map>
#include <string>

namespace previewbench {

constexpr int kCameras = 4;
constexpr int kFps = 30;
// Frames delivered by the two sides of a row may differ by this share at most.
constexpr double kSameWork = 0.10;

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The GUI thread waits for events (the painting) without spinning, as a running program does.
inline void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures
{
    bool measured = false;
    double frames = 0;        // delivered in the run
    double msPerFrame = 0;    // CPU per delivered frame
    double corePerCamera = 0; // share of one core per camera
    double fpsPerCamera = 0;
};

inline Figures figures(double frames, double cpu, double seconds)
{
    Figures f;
    f.measured = frames > 0 && seconds > 0;
    f.frames = frames;
    f.msPerFrame = frames > 0 ? 1000.0 * cpu / frames : 0.0;
    f.corePerCamera = seconds > 0 ? cpu / seconds / kCameras : 0.0;
    f.fpsPerCamera = seconds > 0 ? frames / seconds / kCameras : 0.0;
    return f;
}

// One printed row: our side and, where the case has one, the peer doing the same work.
struct Row
{
    Figures ours;
    Figures peer;
    std::string peerName; // empty: a figure of its own, no ratio
};

// By row name; rows print in name order, so a case names its rows to sort where they belong.
inline std::map<std::string, Row>& rows()
{
    static std::map<std::string, Row> r;
    return r;
}

} // namespace previewbench
