// The V4L2 back end's preview of a 1080p MJPEG camera in a 640x360 tile, on the scripted node: each
// frame is dequeued from the node's buffer ring and decoded with libjpeg-turbo's DCT scaling to about
// the tile's size, then scaled smoothly the rest of the way (what the back end paints). The peer does
// what a plain viewer does with the same frames from the same ring: a full-size decode with
// libjpeg-turbo into the same pixel format, then Qt's smooth scale to the tile.
//
// Measured: CPU time per frame of each side. Both sides must show the same frames (same sequence
// numbers, same tile size) and pictures that agree, or the run is refused without a ratio.
// Printed last: our CPU per frame over the peer's (goal <= 0.5).
#include <benchmark/benchmark.h>

#include <QImage>

#include <fcntl.h>

#include <csetjmp>
#include <cstdio>
#include <map>
#include <string>

#include <jpeglib.h>

#include "ScriptedDevice.h"
#include "v4l2/V4l2Node.h"
#include "v4l2/V4l2Picture.h"

namespace {

using trellis::v4l2::Capture;
using trellis::v4l2::Frame;
using trellis::v4l2::test::ScriptedDevice;

const QSize kTile(640, 360);

// One camera streaming 1080p MJPEG at 30 fps through the back end's capture.
struct Camera
{
    Camera()
    {
        device.addUvcDefaults();
        fd = device.open("/dev/video0", O_RDWR | O_NONBLOCK);
        UsbVideoParam p{};
        p.dwStreamType = USB_STREAM_MJPEG;
        p.dwWidth = 1920;
        p.dwHeight = 1080;
        p.dwFrameRate = 30;
        ok = trellis::v4l2::SetVideoParam(device, fd, p) == 0;
        capture = std::make_unique<Capture>(device, fd);
        ok = ok && capture->start() == 0;
    }
    ScriptedDevice device;
    int fd = -1;
    std::unique_ptr<Capture> capture;
    bool ok = false;
};

struct JpegError
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

void OnError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// The peer: full-size decode into RGB32, then Qt's smooth scale.
QImage FullDecodeAndScale(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    QImage full(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = full.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return full.scaled(kTile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What each side showed: frames and the sequence numbers seen, and one picture to compare.
struct Shown
{
    int64_t frames = 0;
    int64_t sequenceSum = 0;
    QSize size;
    QImage first;
};
std::map<std::string, Shown> g_shown;

template <typename Paint> void RunPreview(benchmark::State& state, const char* side, Paint paint)
{
    Camera camera;
    if (!camera.ok) {
        state.SkipWithError("the scripted camera did not stream");
        return;
    }
    // The scripted camera encodes its loop of frames on first use: not the preview's work.
    for (int i = 0; i < 8; ++i) {
        camera.capture->next(0, [](const Frame&) {});
    }
    Shown& shown = g_shown[side];
    shown = Shown();
    for (auto _ : state) {
        camera.capture->next(0, [&](const Frame& f) {
            const QImage picture = paint(f.data, f.size);
            if (shown.frames == 0) {
                shown.first = picture;
            }
            shown.size = picture.size();
            shown.sequenceSum += f.sequence;
            ++shown.frames;
            benchmark::DoNotOptimize(picture.constBits());
        });
    }
    state.SetItemsProcessed(shown.frames);
}

void BM_V4l2Preview_DctScaled(benchmark::State& state)
{
    RunPreview(state, "ours", [](const uint8_t* data, uint32_t size) {
        return trellis::v4l2::DecodeMjpegForTile(data, size, kTile);
    });
}

void BM_V4l2Preview_FullDecode(benchmark::State& state)
{
    RunPreview(state, "peer",
               [](const uint8_t* data, uint32_t size) { return FullDecodeAndScale(data, size); });
}

// Both sides see the same number of frames. Process CPU: Qt scales large pictures on its thread pool.
BENCHMARK(BM_V4l2Preview_DctScaled)->Iterations(300)->MeasureProcessCPUTime();
BENCHMARK(BM_V4l2Preview_FullDecode)->Iterations(300)->MeasureProcessCPUTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

int MaxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); y += 5) {
        for (int x = 0; x < a.width(); x += 5) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Shown& ours = g_shown["ours"];
    const Shown& peer = g_shown["peer"];
    const auto a = reporter.cpu.find("BM_V4l2Preview_DctScaled/iterations:300/process_time");
    const auto b = reporter.cpu.find("BM_V4l2Preview_FullDecode/iterations:300/process_time");
    if (a == reporter.cpu.end() || b == reporter.cpu.end() || b->second <= 0) {
        std::fprintf(stderr, "REFUSED: a side did not run; no ratio\n");
        return 1;
    }
    if (ours.frames == 0 || ours.frames != peer.frames || ours.sequenceSum != peer.sequenceSum) {
        std::fprintf(stderr, "REFUSED: the sides showed different frames (%lld and %lld); no ratio\n",
                     static_cast<long long>(ours.frames), static_cast<long long>(peer.frames));
        return 1;
    }
    if (ours.size != kTile || peer.size != kTile) {
        std::fprintf(stderr, "REFUSED: a side painted another size than the tile; no ratio\n");
        return 1;
    }
    const int difference = MaxDifference(ours.first, peer.first);
    if (difference >= 48) {
        std::fprintf(stderr, "REFUSED: the pictures differ (up to %d per channel); no ratio\n", difference);
        return 1;
    }
    std::printf("\n%lld frames of 1080p MJPEG into a %dx%d tile each side, pictures within %d per channel\n",
                static_cast<long long>(ours.frames), kTile.width(), kTile.height(), difference);
    std::printf("our CPU per frame / full decode + smooth scale: %.3f (goal <= 0.5)\n",
                a->second / b->second);
    benchmark::Shutdown();
    return 0;
}
