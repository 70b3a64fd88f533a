// Four simulated cameras at 1280x720 and 30 fps at once: previews painted into four windows, and
// MJPEG and H.264 stream callbacks. Each runs with every setting at its default (the cameras'
// pre-encoded loops, today's cost), with every setting active and held (rotation, mirror, zoom with pan
// and tilt, brightness, contrast, saturation, sharpness, white balance, exposure, low light and
// on-screen text: each frame is drawn with the settings, the encoded streams encode one round live and
// then repeat it), and for the streams with the brightness moving all the time as a dragged slider
// moves it (every frame encoded live).
// Printed: CPU per frame of each, and the share of one core each camera costs.
//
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

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCameras = 4;
constexpr int kFps = 30;

enum Kind
{
    Preview,
    MjpegStream,
    H264Stream
};
const char* const kKindNames[] = {"preview", "MJPEG stream", "H.264 stream"};

struct Figures
{
    double msPerFrame = 0;    // CPU per delivered frame
    double corePerCamera = 0; // share of one core per camera
    double fpsPerCamera = 0;
};
enum Settings
{
    Defaults,
    Held,
    Moving
};
const char* const kSettingsNames[] = {"defaults", "every setting held", "brightness moving"};

// By kind, then settings.
std::map<int, std::map<int, Figures>> g_figures;
double g_referenceMsPerFrame = 0;
std::atomic<int64_t> g_streamFrames{0};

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
    d.serial = "FFFFFFFF_B_" + std::to_string(i); // every private register, the mirror among them
    d.name = "Bench Cam " + std::to_string(i + 1);
    d.path = "usb-bench-" + std::to_string(i);
    d.parentId = "USB\\BENCH\\" + std::to_string(i);
    d.model = "pro";
    d.videoFormats = {{usbsim::StreamMjpeg, 1280, 720, {kFps}}, {usbsim::StreamH264, 1280, 720, {kFps}}};
    return d;
}

// Every setting away from its default, as the pages would leave them.
void setEverything(usbsim::Camera& cam)
{
    cam.setRotation(usbsim::RotateHalfTurn);
    cam.privateSetMode(0);
    cam.privateSetMode(usbsim::Camera::PrivateIdOfType(4));
    cam.privateSetValue(usbsim::MirrorHorizontal);
    const std::pair<int, int32_t> values[] = {
        {usbsim::PropBrightness, 60}, {usbsim::PropContrast, 60},       {usbsim::PropSaturation, 80},
        {usbsim::PropSharpness, 9},   {usbsim::PropWhiteBalance, 5600}, {usbsim::PropExposure, -5},
        {usbsim::PropLowLight, 1},    {usbsim::PropZoom, 150},          {usbsim::PropPan, 40},
        {usbsim::PropTilt, 10}};
    for (const auto& v : values) {
        cam.setProperty(v.first, v.second, 2);
    }
    usbsim::OsdState osd;
    osd.enable = true;
    osd.planeWidth = 1408;
    osd.planeHeight = 1152;
    osd.lines = {{0, 900, " NORVANE"}, {0, 100, "Bench text 123"}};
    cam.setOsd(osd);
}

// The GUI thread waits for events (the painting) without spinning, as a running program does.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void countFrame(int, tagUSB_FRAME_INFO*, void*)
{
    ++g_streamFrames;
}

// Four cameras of one kind for the benchmark's run time; the GUI thread paints while the clock runs.
void RunFourCameras(benchmark::State& state, Kind kind, Settings settings)
{
    trellis::test::Reset();
    for (int i = 0; i < kCameras; ++i) {
        auto cam = usbsim::Bus::Instance()->camera(usbsim::Bus::Instance()->plug(camera(i)));
        cam->setVideoMode({kind == H264Stream ? usbsim::StreamH264 : usbsim::StreamMjpeg, 1280, 720, kFps});
        if (settings != Defaults) {
            setEverything(*cam);
        }
    }
    USB_Init();
    std::vector<int> logins;
    for (const auto& info : trellistest::EnumerateDevices()) {
        logins.push_back(trellistest::LoginDevice(info));
    }
    std::vector<std::unique_ptr<QLabel>> windows;
    std::vector<std::pair<int, int>> handles;
    for (int i = 0; i < kCameras; ++i) {
        int h = -1;
        if (kind == Preview) {
            windows.emplace_back(new QLabel);
            windows.back()->resize(640, 360);
            windows.back()->show();
            UsbPreviewParam p{};
            p.dwSize = sizeof p;
            p.dwPreviewType = USB_STREAM_PS_MJPEG;
            p.hWnd = uintptr_t(windows.back()->winId());
            h = USB_StartPreview(logins[size_t(i)], &p);
        } else {
            UsbStreamCallbackParam p{};
            p.dwSize = sizeof p;
            p.dwStreamType = kind == H264Stream ? USB_STREAM_H264 : USB_STREAM_MJPEG;
            p.fnStreamCallBack = &countFrame;
            h = USB_StartStreamCallback(logins[size_t(i)], &p);
        }
        if (h < 0) {
            state.SkipWithError("channel did not start");
            return;
        }
        handles.emplace_back(logins[size_t(i)], h);
    }
    // Let the windows' sizes reach the previews (and the loops be encoded) before measuring.
    runEventLoop(500);

    // A slider being dragged: a new brightness far more often than frames come.
    QTimer drag;
    int brightness = 0;
    QObject::connect(&drag, &QTimer::timeout, [&brightness] {
        brightness = (brightness + 7) % 101;
        for (const auto& device : usbsim::Bus::Instance()->devices(usbsim::DeviceKind::Camera)) {
            std::static_pointer_cast<usbsim::Camera>(device)->setProperty(usbsim::PropBrightness, brightness,
                                                                          2);
        }
    });
    if (settings == Moving) {
        drag.start(5);
    }
    const int64_t frames0 = kind == Preview ? trellis::test::PaintedFrames() : g_streamFrames.load();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        // One iteration: one second of four live cameras.
        runEventLoop(1000);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double frames =
        double((kind == Preview ? trellis::test::PaintedFrames() : g_streamFrames.load()) - frames0);
    const double cpu = cpuSeconds() - cpu0;
    drag.stop();
    for (const auto& h : handles) {
        USB_StopChannel(h.first, h.second);
    }
    trellis::test::Reset();
    Figures f;
    f.msPerFrame = frames > 0 ? 1000.0 * cpu / frames : 0.0;
    f.corePerCamera = cpu / seconds / kCameras;
    f.fpsPerCamera = frames / seconds / kCameras;
    g_figures[kind][settings] = f;
    state.counters["fps_per_camera"] = f.fpsPerCamera;
    state.counters["target_fps"] = double(kFps);
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["core_per_camera"] = f.corePerCamera;
    state.counters["cpu_ms_per_frame"] = f.msPerFrame;
}

template <Kind kind, Settings settings> void BM_FourCameras(benchmark::State& state)
{
    if (kind == H264Stream && !usbsim::HasH264Encoder()) {
        state.SkipWithError("libavcodec has no H.264 encoder");
        return;
    }
    RunFourCameras(state, kind, settings);
}
#define FOUR_CAMERAS(kind, settings)                                                                         \
    BENCHMARK_TEMPLATE(BM_FourCameras, kind, settings)                                                       \
        ->Iterations(5)                                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()
FOUR_CAMERAS(Preview, Defaults);
FOUR_CAMERAS(Preview, Held);
FOUR_CAMERAS(MjpegStream, Defaults);
FOUR_CAMERAS(MjpegStream, Held);
FOUR_CAMERAS(MjpegStream, Moving);
FOUR_CAMERAS(H264Stream, Defaults);
FOUR_CAMERAS(H264Stream, Held);
FOUR_CAMERAS(H264Stream, Moving);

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
    if (g_referenceMsPerFrame > 0) {
        std::printf("reference MJPEG 720p decode and display: %.2f ms CPU per frame\n",
                    g_referenceMsPerFrame);
    }
    for (const auto& kind : g_figures) {
        for (const auto& run : kind.second) {
            const Figures& f = run.second;
            std::printf("%-13s 4 x 720p, %-19s %6.2f ms CPU per frame, %.3f of a core per camera at %.1f fps",
                        kKindNames[kind.first], kSettingsNames[run.first], f.msPerFrame, f.corePerCamera,
                        f.fpsPerCamera);
            if (g_referenceMsPerFrame > 0) {
                std::printf(", ratio to the reference %.2f", f.msPerFrame / g_referenceMsPerFrame);
            }
            std::printf("\n");
        }
    }
    return 0;
}
