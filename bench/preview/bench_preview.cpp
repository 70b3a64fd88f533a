// Four simulated cameras previewing 1280x720 MJPEG into four windows at once: frames painted per
// second and the CPU the simulated devices cost, before the product's own work is added on top.
// The reference, measured in the same run, is what a viewer of a real camera pays per frame:
// decoding one 1280x720 MJPEG frame and putting it on screen.
//
// Run with QT_QPA_PLATFORM=offscreen when there is no display.
#include "TrellisTestSupport.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbStream.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCameras = 4;
constexpr int kFps = 30;

// CPU milliseconds per frame of both, for the ratio printed at the end.
double g_previewMsPerFrame = 0;
double g_referenceMsPerFrame = 0;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

usbsim::DeviceDesc camera(int i)
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Camera;
    d.vid = 0x2bdf;
    d.pid = uint16_t(0x0280 + i);
    d.serial = "80000000_B_" + std::to_string(i);
    d.name = "Bench Cam " + std::to_string(i + 1);
    d.path = "usb-bench-" + std::to_string(i);
    d.parentId = "USB\\BENCH\\" + std::to_string(i);
    d.videoFormats = {{usbsim::StreamMjpeg, 1280, 720, {kFps}}};
    return d;
}

// The GUI thread waits for events (the painting) without spinning, as a running program does.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<int> loginAll()
{
    std::vector<int> logins;
    for (const auto& info : trellistest::EnumerateDevices()) {
        logins.push_back(trellistest::LoginDevice(info));
    }
    return logins;
}

// Four previews for the benchmark's run time; the GUI thread paints while the clock runs.
void BM_FourCameraPreview(benchmark::State& state)
{
    trellis::test::Reset();
    for (int i = 0; i < kCameras; ++i) {
        auto id = usbsim::Bus::Instance()->plug(camera(i));
        usbsim::Bus::Instance()->camera(id)->setVideoMode({usbsim::StreamMjpeg, 1280, 720, kFps});
    }
    USB_Init();
    const std::vector<int> logins = loginAll();
    std::vector<std::unique_ptr<QLabel>> windows;
    std::vector<std::pair<int, int>> handles;
    for (int i = 0; i < kCameras; ++i) {
        windows.emplace_back(new QLabel);
        windows.back()->resize(640, 360);
        windows.back()->show();
        UsbPreviewParam p{};
        p.dwSize = sizeof p;
        p.dwPreviewType = USB_STREAM_PS_MJPEG;
        p.hWnd = uintptr_t(windows.back()->winId());
        const int h = USB_StartPreview(logins[size_t(i)], &p);
        if (h < 0) {
            state.SkipWithError("preview did not start");
            return;
        }
        handles.emplace_back(logins[size_t(i)], h);
    }
    // Let the windows' sizes reach the previews before measuring.
    runEventLoop(300);

    const int64_t painted0 = trellis::test::PaintedFrames();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        // One iteration: one second of four live previews.
        runEventLoop(1000);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double painted = double(trellis::test::PaintedFrames() - painted0);
    const double cpu = cpuSeconds() - cpu0;
    for (const auto& h : handles) {
        USB_StopChannel(h.first, h.second);
    }
    trellis::test::Reset();
    state.counters["painted_fps"] = painted / seconds;
    state.counters["painted_fps_per_camera"] = painted / seconds / kCameras;
    state.counters["target_fps"] = double(kCameras * kFps);
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["cpu_ms_per_frame"] = painted > 0 ? 1000.0 * cpu / painted : 0.0;
    g_previewMsPerFrame = painted > 0 ? 1000.0 * cpu / painted : 0.0;
}
BENCHMARK(BM_FourCameraPreview)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: decode one 1280x720 MJPEG frame and make it a pixmap, as a viewer of a real camera would.
void BM_ReferenceDecodeMjpeg720p(benchmark::State& state)
{
    usbsim::VideoMode mode{usbsim::StreamMjpeg, 1280, 720, kFps};
    auto loop = usbsim::GetEncodedLoop(QStringLiteral("Reference"), mode);
    if (!loop) {
        state.SkipWithError("no MJPEG loop");
        return;
    }
    size_t i = 0;
    const double cpu0 = cpuSeconds();
    for (auto _ : state) {
        const auto& f = loop->frames[i++ % loop->frames.size()];
        QImage img = usbsim::DecodeJpeg(f.data.data(), f.data.size());
        QPixmap pix = QPixmap::fromImage(img.scaled(640, 360, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        benchmark::DoNotOptimize(pix);
    }
    const double cpu = cpuSeconds() - cpu0;
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / double(state.iterations());
    g_referenceMsPerFrame = 1000.0 * cpu / double(state.iterations());
}
BENCHMARK(BM_ReferenceDecodeMjpeg720p)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_previewMsPerFrame > 0 && g_referenceMsPerFrame > 0) {
        std::printf(
            "simulated preview frame: %.2f ms CPU; reference MJPEG 720p decode and display: %.2f ms CPU; "
            "ratio %.2f\n",
            g_previewMsPerFrame, g_referenceMsPerFrame, g_previewMsPerFrame / g_referenceMsPerFrame);
    }
    return 0;
}
