// Four simulated cameras at 1280x720 and 30 fps at once: previews painted into four windows, and
// MJPEG and H.264 stream callbacks. Each runs with every setting at its default (the cameras'
// pre-encoded loops, today's cost), with every setting active and held (rotation, mirror, zoom with pan
// and tilt, brightness, contrast, saturation, sharpness, white balance, exposure, low light and
// on-screen text: each frame is drawn with the settings, the encoded streams encode one round live and
// then repeat it), and for the streams with the brightness moving all the time as a dragged slider
// moves it (every frame encoded live).
// Measured: the process's CPU per delivered frame, and the share of one core each camera costs.
//
// The previews have a peer doing the same work: a viewer of four real cameras showing the very same
// pictures. It gets each camera's own MJPEG frames with the same settings (taken from the camera's
// stream beforehand), and on four threads, one per camera at 30 fps like the preview's stream threads,
// decodes each frame, scales it to the window and hands it to the GUI thread, which shows it in the
// same kind of window; a frame that comes while the previous one waits replaces it, as in the
// preview. Both sides must show the same number of frames (within 10 %), or the run is refused.
// The stream callbacks have no peer (a real camera's packets cost the host nothing to make): their
// figures stand alone.
//
// Printed last: the preview's CPU per shown frame over the viewer's, with every setting held.
//
// Run with QT_QPA_PLATFORM=offscreen when there is no display.
#include "PreviewBench.h"
#include "TrellisTestSupport.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbStream.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using previewbench::kCameras;
using previewbench::kFps;

enum Kind
{
    Preview,
    MjpegStream,
    H264Stream
};
const char* const kKindNames[] = {"preview", "MJPEG stream", "H.264 stream"};

enum Settings
{
    Defaults,
    Held,
    Moving
};
const char* const kSettingsNames[] = {"defaults", "every setting held", "brightness moving"};

// Row names sort previews first, then the streams.
std::string rowName(Kind kind, Settings settings)
{
    return std::to_string(int(kind)) + std::to_string(int(settings)) + " " + kKindNames[kind] + ", " +
           kSettingsNames[settings];
}

std::atomic<int64_t> g_streamFrames{0};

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

// Plugs four cameras showing `kind`'s format with `settings` and logs them in; the login ids.
std::vector<int> plugCameras(Kind kind, Settings settings)
{
    trellis::test::Reset();
    for (int i = 0; i < kCameras; ++i) {
        auto cam = usbsim::Bus::Instance()->camera(usbsim::Bus::Instance()->plug(camera(i)));
        cam->setVideoMode({kind == H264Stream ? usbsim::StreamH264 : usbsim::StreamMjpeg, 1280, 720, kFps});
        if (settings != Defaults) {
            setEverything(*cam);
        }
    }
    if (!USB_Init()) {
        std::fprintf(stderr, "USB_Init failed: %d\n", USB_GetLastError());
        return {};
    }
    std::vector<int> logins;
    for (const auto& info : trellistest::EnumerateDevices()) {
        logins.push_back(trellistest::LoginDevice(info));
    }
    return logins;
}

void countFrame(int, tagUSB_FRAME_INFO*, void*)
{
    ++g_streamFrames;
}

// Four cameras of one kind for the benchmark's run time; the GUI thread paints while the clock runs.
void RunFourCameras(benchmark::State& state, Kind kind, Settings settings)
{
    const std::vector<int> logins = plugCameras(kind, settings);
    if (int(logins.size()) != kCameras) {
        state.SkipWithError("cameras did not log in");
        return;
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
    previewbench::runEventLoop(500);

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
    const double cpu0 = previewbench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        // One iteration: one second of four live cameras.
        previewbench::runEventLoop(1000);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double frames =
        double((kind == Preview ? trellis::test::PaintedFrames() : g_streamFrames.load()) - frames0);
    const double cpu = previewbench::cpuSeconds() - cpu0;
    drag.stop();
    for (const auto& h : handles) {
        if (!USB_StopChannel(h.first, h.second)) {
            std::fprintf(stderr, "channel %d did not stop: %d\n", h.second, USB_GetLastError());
        }
    }
    trellis::test::Reset();
    const previewbench::Figures f = previewbench::figures(frames, cpu, seconds);
    previewbench::Row& row = previewbench::rows()[rowName(kind, settings)];
    row.ours = f;
    if (kind == Preview) {
        row.peerName = "the viewer";
    }
    state.counters["fps_per_camera"] = f.fpsPerCamera;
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

// --- the peer: a viewer of four real cameras ---------------------------------------------------

struct Capture
{
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> jpegs;
};

void keepJpeg(int, tagUSB_FRAME_INFO* frame, void* user)
{
    auto* capture = static_cast<Capture*>(user);
    std::lock_guard<std::mutex> lock(capture->mutex);
    if (frame && frame->pBuffer && capture->jpegs.size() < size_t(kFps)) {
        capture->jpegs.emplace_back(frame->pBuffer, frame->pBuffer + frame->dwBufSize);
    }
}

// One second of each camera's MJPEG with `settings`: the pictures its preview shows.
std::vector<std::vector<std::vector<uint8_t>>> cameraJpegs(Settings settings)
{
    const std::vector<int> logins = plugCameras(MjpegStream, settings);
    std::vector<std::unique_ptr<Capture>> captures;
    std::vector<std::pair<int, int>> handles;
    for (int login : logins) {
        captures.emplace_back(new Capture);
        UsbStreamCallbackParam p{};
        p.dwSize = sizeof p;
        p.dwStreamType = USB_STREAM_MJPEG;
        p.fnStreamCallBack = &keepJpeg;
        p.pUser = captures.back().get();
        const int h = USB_StartStreamCallback(login, &p);
        if (h >= 0) {
            handles.emplace_back(login, h);
        }
    }
    for (int waited = 0; waited < 100; ++waited) {
        bool full = true;
        for (const auto& c : captures) {
            std::lock_guard<std::mutex> lock(c->mutex);
            full = full && c->jpegs.size() == size_t(kFps);
        }
        if (full) {
            break;
        }
        previewbench::runEventLoop(100);
    }
    for (const auto& h : handles) {
        if (!USB_StopChannel(h.first, h.second)) {
            std::fprintf(stderr, "channel %d did not stop: %d\n", h.second, USB_GetLastError());
        }
    }
    trellis::test::Reset();
    std::vector<std::vector<std::vector<uint8_t>>> out;
    for (const auto& c : captures) {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->jpegs.size() == size_t(kFps)) {
            out.push_back(c->jpegs);
        }
    }
    return out;
}

// One camera's window in the viewer; the newest decoded picture waits in `pending` for the GUI thread.
struct ViewerWindow
{
    QLabel label;
    QSize size;
    std::mutex mutex;
    QImage pending;
    bool posted = false;
};

std::atomic<int64_t> g_viewerPainted{0};

void showPending(ViewerWindow* w)
{
    QImage frame;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        frame = std::move(w->pending);
        w->pending = QImage();
        w->posted = false;
    }
    if (!frame.isNull()) {
        w->label.setPixmap(QPixmap::fromImage(frame));
        ++g_viewerPainted;
    }
}

template <Settings settings> void BM_ViewerOfRealCameras(benchmark::State& state)
{
    const auto jpegs = cameraJpegs(settings);
    if (int(jpegs.size()) != kCameras) {
        state.SkipWithError("the cameras' MJPEG could not be taken");
        return;
    }
    std::vector<std::unique_ptr<ViewerWindow>> windows;
    for (int i = 0; i < kCameras; ++i) {
        windows.emplace_back(new ViewerWindow);
        windows.back()->label.resize(640, 360);
        windows.back()->label.show();
        windows.back()->size = windows.back()->label.size();
    }
    previewbench::runEventLoop(500);

    std::atomic<bool> running{true};
    std::vector<std::thread> cameras;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCameras; ++i) {
        cameras.emplace_back([&, i] {
            ViewerWindow* w = windows[size_t(i)].get();
            const auto& frames = jpegs[size_t(i)];
            for (int64_t n = 0; running; ++n) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / kFps));
                const auto& jpeg = frames[size_t(n) % frames.size()];
                QImage shown = usbsim::DecodeJpeg(jpeg.data(), jpeg.size())
                                   .scaled(w->size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                {
                    std::lock_guard<std::mutex> lock(w->mutex);
                    w->pending = std::move(shown);
                    if (w->posted) {
                        continue;
                    }
                    w->posted = true;
                }
                QMetaObject::invokeMethod(
                    qApp, [w] { showPending(w); }, Qt::QueuedConnection);
            }
        });
    }
    previewbench::runEventLoop(500);

    const int64_t frames0 = g_viewerPainted.load();
    const double cpu0 = previewbench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        previewbench::runEventLoop(1000);
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double frames = double(g_viewerPainted.load() - frames0);
    const double cpu = previewbench::cpuSeconds() - cpu0;
    running = false;
    for (auto& t : cameras) {
        t.join();
    }
    QCoreApplication::sendPostedEvents(); // the last queued pictures, before their windows go
    const previewbench::Figures f = previewbench::figures(frames, cpu, seconds);
    previewbench::rows()[rowName(Preview, settings)].peer = f;
    state.counters["fps_per_camera"] = f.fpsPerCamera;
    state.counters["core_per_camera"] = f.corePerCamera;
    state.counters["cpu_ms_per_frame"] = f.msPerFrame;
}
BENCHMARK_TEMPLATE(BM_ViewerOfRealCameras, Defaults)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_ViewerOfRealCameras, Held)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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

    const auto print = [](const char* who, const previewbench::Figures& f) {
        std::printf("  %-36s %6.2f ms CPU per frame, %.3f of a core per camera at %.1f fps\n", who,
                    f.msPerFrame, f.corePerCamera, f.fpsPerCamera);
    };
    bool refused = false;
    std::string last;
    std::printf("\n4 x 720p at %d fps, the process's CPU per delivered frame:\n", kFps);
    for (const auto& entry : previewbench::rows()) {
        const previewbench::Row& row = entry.second;
        std::printf("%s\n", entry.first.substr(entry.first.find(' ') + 1).c_str());
        print("ours", row.ours);
        if (row.peerName.empty()) {
            continue; // a figure of its own
        }
        print(row.peerName.c_str(), row.peer);
        if (!row.ours.measured || !row.peer.measured) {
            continue; // filtered out or skipped: nothing to compare
        }
        const double share = row.ours.frames / row.peer.frames;
        if (share < 1.0 - previewbench::kSameWork || share > 1.0 + previewbench::kSameWork) {
            std::fprintf(stderr, "REFUSED: %s: ours showed %.0f frames, the peer %.0f\n", entry.first.c_str(),
                         row.ours.frames, row.peer.frames);
            refused = true;
            continue;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%s: CPU per shown frame, ours / %s's: %.2f",
                      entry.first.substr(entry.first.find(' ') + 1).c_str(), row.peerName.c_str(),
                      row.ours.msPerFrame / row.peer.msPerFrame);
        std::printf("  %s\n", line);
        last = line;
    }
    if (refused) {
        std::printf("\nrefused: the sides did not do the same work (see above); no ratio\n");
        return 1;
    }
    if (!last.empty()) {
        std::printf("\n%s\n", last.c_str());
    }
    return 0;
}
