// The V4L2 back end's preview of a 1080p camera in a 640x360 tile, on the scripted node: each frame is
// dequeued from the node's buffer ring and turned into the tile's picture by the back end's frame
// decoder (what the back end paints). Two formats, each against a plain viewer's way with the same
// frames from the same ring:
//  - MJPEG: decoded with libjpeg-turbo's DCT scaling to about the tile's size, then scaled the rest of
//    the way; the peer decodes at full size with libjpeg-turbo into the same pixel format, then uses
//    Qt's smooth scale to the tile;
//  - YUY2: converted to 4:2:0 and scaled while planar, then only the tile's pixels converted to RGB;
//    the peer converts the whole frame with libyuv, then uses Qt's smooth scale.
//
// Measured: CPU time per frame of each side. Both sides of a format must show the same frames (same
// sequence numbers, same tile size) and pictures that agree, or the run is refused without a ratio.
// Printed last: our CPU per frame over the peer's, YUY2's and then MJPEG's (goal <= 0.5).
#include <benchmark/benchmark.h>

#include <QImage>

#include <fcntl.h>

#include <csetjmp>
#include <cstdio>
#include <map>
#include <string>

#include <jpeglib.h>
#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>

#include "ScriptedDevice.h"
#include "v4l2/V4l2FrameDecoder.h"
#include "v4l2/V4l2Node.h"

namespace {

using trellis::v4l2::Capture;
using trellis::v4l2::Frame;
using trellis::v4l2::FrameDecoder;
using trellis::v4l2::test::ScriptedDevice;

const QSize kTile(640, 360);

// One camera streaming 1080p at 30 fps through the back end's capture.
struct Camera
{
    explicit Camera(int32_t streamType)
    {
        device.addUvcDefaults();
        fd = device.open("/dev/video0", O_RDWR | O_NONBLOCK);
        UsbVideoParam p{};
        p.dwStreamType = streamType;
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

// The peer of YUY2: the whole frame converted, then Qt's smooth scale.
QImage FullConvertAndScale(const Frame& f)
{
    QImage full(int(f.width), int(f.height), QImage::Format_RGB32);
    libyuv::YUY2ToARGB(f.data, int(f.width) * 2, full.bits(), int(full.bytesPerLine()), int(f.width),
                       int(f.height));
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

template <typename Paint>
void RunPreview(benchmark::State& state, int32_t streamType, const char* side, Paint paint)
{
    Camera camera(streamType);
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
            const QImage picture = paint(f);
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
    FrameDecoder decoder;
    RunPreview(state, USB_STREAM_MJPEG, "mjpeg ours",
               [&](const Frame& f) { return decoder.picture(f, kTile); });
}

void BM_V4l2Preview_FullDecode(benchmark::State& state)
{
    RunPreview(state, USB_STREAM_MJPEG, "mjpeg peer",
               [](const Frame& f) { return FullDecodeAndScale(f.data, f.size); });
}

void BM_V4l2Preview_Yuy2PlanarScaled(benchmark::State& state)
{
    FrameDecoder decoder;
    RunPreview(state, USB_STREAM_YUY2, "yuy2 ours",
               [&](const Frame& f) { return decoder.picture(f, kTile); });
}

void BM_V4l2Preview_Yuy2FullConvert(benchmark::State& state)
{
    RunPreview(state, USB_STREAM_YUY2, "yuy2 peer", [](const Frame& f) { return FullConvertAndScale(f); });
}

// Both sides see the same number of frames. Process CPU: Qt scales large pictures on its thread pool.
BENCHMARK(BM_V4l2Preview_DctScaled)->Iterations(300)->MeasureProcessCPUTime();
BENCHMARK(BM_V4l2Preview_FullDecode)->Iterations(300)->MeasureProcessCPUTime();
BENCHMARK(BM_V4l2Preview_Yuy2PlanarScaled)->Iterations(300)->MeasureProcessCPUTime();
BENCHMARK(BM_V4l2Preview_Yuy2FullConvert)->Iterations(300)->MeasureProcessCPUTime();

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

// The largest difference per channel between the mean colours of 20x20 squares of the two pictures:
// the scalers may put a hard edge a pixel apart, but the pictures must show the same.
int MaxDifference(const QImage& a, const QImage& b)
{
    constexpr int kCell = 20;
    int worst = 0;
    for (int y0 = 0; y0 + kCell <= a.height(); y0 += kCell) {
        for (int x0 = 0; x0 + kCell <= a.width(); x0 += kCell) {
            int sum[3] = {};
            for (int y = y0; y < y0 + kCell; ++y) {
                for (int x = x0; x < x0 + kCell; ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    sum[0] += qRed(p) - qRed(q);
                    sum[1] += qGreen(p) - qGreen(q);
                    sum[2] += qBlue(p) - qBlue(q);
                }
            }
            for (int c : sum) {
                worst = std::max(worst, std::abs(c) / (kCell * kCell));
            }
        }
    }
    return worst;
}

// Our CPU per frame over the peer's for one format, or a negative number after saying on stderr why
// the two sides did not do the same work.
double Ratio(const RatioReporter& reporter, const char* format, const char* ours, const char* peer)
{
    const Shown& a = g_shown[std::string(format) + " ours"];
    const Shown& b = g_shown[std::string(format) + " peer"];
    const auto ca = reporter.cpu.find(std::string(ours) + "/iterations:300/process_time");
    const auto cb = reporter.cpu.find(std::string(peer) + "/iterations:300/process_time");
    if (ca == reporter.cpu.end() || cb == reporter.cpu.end() || cb->second <= 0) {
        std::fprintf(stderr, "REFUSED: a %s side did not run; no ratio\n", format);
        return -1;
    }
    if (a.frames == 0 || a.frames != b.frames || a.sequenceSum != b.sequenceSum) {
        std::fprintf(stderr, "REFUSED: the %s sides showed different frames (%lld and %lld); no ratio\n",
                     format, static_cast<long long>(a.frames), static_cast<long long>(b.frames));
        return -1;
    }
    if (a.size != kTile || b.size != kTile) {
        std::fprintf(stderr, "REFUSED: a %s side painted another size than the tile; no ratio\n", format);
        return -1;
    }
    const int difference = MaxDifference(a.first, b.first);
    if (difference >= 32) {
        std::fprintf(stderr, "REFUSED: the %s pictures differ (up to %d per channel); no ratio\n", format,
                     difference);
        return -1;
    }
    std::printf("%lld frames of 1080p %s into a %dx%d tile each side, squares within %d per channel\n",
                static_cast<long long>(a.frames), format, kTile.width(), kTile.height(), difference);
    return ca->second / cb->second;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const double yuy2 =
        Ratio(reporter, "yuy2", "BM_V4l2Preview_Yuy2PlanarScaled", "BM_V4l2Preview_Yuy2FullConvert");
    const double mjpeg = Ratio(reporter, "mjpeg", "BM_V4l2Preview_DctScaled", "BM_V4l2Preview_FullDecode");
    if (yuy2 < 0 || mjpeg < 0) {
        return 1;
    }
    std::printf("YUY2, our CPU per frame / full convert + smooth scale: %.3f\n", yuy2);
    std::printf("MJPEG, our CPU per frame / full decode + smooth scale: %.3f (goal <= 0.5)\n", mjpeg);
    benchmark::Shutdown();
    return 0;
}
