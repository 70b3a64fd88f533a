// What a simulated camera shows when it is told something: each setting written through the camera
// SDK as the pages write it, then the next frame of every channel (preview, capture, the four stream
// types, the SDK's recording) measured.
#include "TestMain.h"
#include "TrellisTestSupport.h"
#include "trellis/TrellisChannelTestControl.h"
#include "trellis/TrellisSdk.h"
#include "trellis/TrellisTestControl.h"
#include "usbsim/CameraPicture.h"
#include "usbsim/EncodedStream.h"
#include "usbsim/UsbSim.h"
#include "usbsim/UsbStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Frame size of every format plugCamera declares, and every grabbed frame must have it.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The order matters: the data loop runs from Preview to Recording, and kChannelNames is indexed by
// it. StreamMjpeg and the others here are this file's channels, not usbsim's stream types, which
// plugCamera names with usbsim::.
enum Channel
{
    Preview,
    Capture,
    StreamMjpeg,
    StreamH264,
    StreamYuy2,
    StreamNv12,
    Recording
};
// One name per Channel value, in the same order, used in the data row names.
const char* const kChannelNames[] = {"preview", "capture", "MJPEG", "H.264", "YUY2", "NV12", "recording"};

// One device write as a page makes it: a command and its record.
struct Write
{
    // The command passed to USB_SetDeviceConfig.
    uint32_t command = 0;
    // The raw bytes of the command's parameter struct, passed as the input buffer.
    QByteArray record;
};
using Writes = QVector<Write>;

} // namespace

// Lets Writes be a data column.
Q_DECLARE_METATYPE(Writes)

namespace {

// Builds a property record with mode 2, the manual mode in the bus test's setProperty calls.
Write Property(uint32_t setCommand, int32_t value)
{
    tagUSB_VIDEO_PROPERTY p{};
    p.lValue = value;
    p.byMode = 2;
    return {setCommand, QByteArray(reinterpret_cast<const char*>(&p), sizeof p)};
}

// Builds a private-protocol record with only lValue set. The same shape serves for selecting a
// register and for writing its value.
Write Private(uint32_t command, int32_t value)
{
    UsbPrivateParam p{};
    p.lValue = value;
    return {command, QByteArray(reinterpret_cast<const char*>(&p), sizeof p)};
}

// Builds a rotation record. The rows use codes -1, 0, 1 and 2.
Write Rotation(int32_t code)
{
    UsbRotateParam r{};
    r.iRotate = code;
    return {USB_SET_ROTATE, QByteArray(reinterpret_cast<const char*>(&r), sizeof r)};
}

// The mirror register by the private write protocol: select the register, then the value.
Writes Mirror(int32_t value)
{
    // The same three steps the bus test uses for type 3: mode 0, the register as mode, then the
    // value.
    return {Private(USB_SET_PRIVATE_MODE, 0), Private(USB_SET_PRIVATE_MODE, USB_PRIVATE_ID_MIRROR),
            Private(USB_SET_PRIVATE_VALUE, value)};
}

// The on-screen-text page's record: watermark line 1 at (0, 900), the user's line 2 at (704, 100).
Write Osd(bool enable)
{
    // Zero-filled first, so every field not set here and each text's tail is zero. Positions are
    // on a 1408 by 1152 plane, which CheckTextPlacement scales to the frame.
    QByteArray bytes(sizeof(UsbOsdConfig), '\0');
    auto* c = reinterpret_cast<UsbOsdConfig*>(bytes.data());
    c->byEnable = enable ? 1 : 0;
    c->wLineCount = 2;
    c->dwPlaneWidth = 1408;
    c->dwPlaneHeight = 1152;
    c->struLine[0].x = 0;
    c->struLine[0].y = 900;
    std::strcpy(c->struLine[0].szText, " NORVANE");
    c->struLine[1].x = 704;
    c->struLine[1].y = 100;
    std::strcpy(c->struLine[1].szText, "ab12");
    return {USB_SET_OSD, bytes};
}

// What is measured on the frame, against the same channel's frame at default settings.
enum class Measure
{
    Same,         // nothing changes
    LumaUp,       // mean luma rises
    LumaDown,     // and falls
    ContrastUp,   // the grey ramp spans more levels
    ContrastDown, // and fewer
    Grey,         // the colour bars lose their colour
    MoreColour,   // the yellow bar's colour grows
    Warm,         // the white bar turns red
    Cool,         // and blue
    Sharper,      // edges gain energy
    Softer,       // and lose it
    Corners,      // the white and blue bars' corners sit where `expect` says
    EdgeColours,  // left and right edge (or bottom centre) colours of a crop
    OnScreenText  // text pixels inside the records' rectangles, none outside
};

// white.x() is the white bar's expected corner and white.y() the blue bar's, both in the corner
// codes below.
struct Expect
{
    QPoint white;  // corner codes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
    int left = -1; // bar index at the left edge, -1 not checked
    int right = -1;
    QRgb bottomCentre = 0; // checked when nonzero
};

// Integer luma with weights summing to 256, so the shift divides by 256 and white stays 255. Pure
// red gives 77*255>>8 = 76.
int Luma(QRgb c)
{
    return (77 * qRed(c) + 150 * qGreen(c) + 29 * qBlue(c)) >> 8;
}

// Mean of a 5x5 block, to see through a codec's noise.
QRgb Around(const QImage& img, double fx, double fy)
{
    const int cx = int(fx * (img.width() - 1));
    const int cy = int(fy * (img.height() - 1));
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = std::max(0, cy - 2); y <= std::min(img.height() - 1, cy + 2); ++y) {
        for (int x = std::max(0, cx - 2); x <= std::min(img.width() - 1, cx + 2); ++x) {
            const QRgb c = img.pixel(x, y);
            r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
        }
    }
    return qRgb(r / n, g / n, b / n);
}

// True when all three channels differ by at most the tolerance.
bool Near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Samples every third pixel in both directions. At 320 by 180 that is 107 columns by 60 rows, 6420
// samples.
double MeanLuma(const QImage& img)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); y += 3) {
        for (int x = 0; x < img.width(); x += 3, ++n) {
            sum += Luma(img.pixel(x, y));
        }
    }
    return sum / n;
}

// Squared luma steps across the bars: a blur spreads a step and lowers it, sharpening overshoots.
double EdgeEnergy(const QImage& img)
{
    double sum = 0;
    for (int y = img.height() / 10; y < img.height() / 2; y += 7) {
        for (int x = 0; x + 1 < img.width(); ++x) {
            const int d = Luma(img.pixel(x + 1, y)) - Luma(img.pixel(x, y));
            sum += d * d;
        }
    }
    return sum;
}

// Largest channel minus smallest, which is 0 for any grey.
int Chroma(QRgb c)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
}

// Points 3% in from each edge. Codes 0 to 3 go clockwise from top-left, and any other value gives
// bottom-left.
QPointF CornerPoint(int corner)
{
    const double in = 0.03;
    return corner == 0   ? QPointF(in, in)
           : corner == 1 ? QPointF(1 - in, in)
           : corner == 2 ? QPointF(1 - in, 1 - in)
                         : QPointF(in, 1 - in);
}

// A pixel the text replaced: far from what the frame shows without it (codec noise stays well below).
bool IsTextPixel(QRgb base, QRgb now)
{
    return std::max({qAbs(qRed(base) - qRed(now)), qAbs(qGreen(base) - qGreen(now)),
                     qAbs(qBlue(base) - qBlue(now))}) > 80;
}

QString Describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

QString CheckTextPlacement(const QImage& base, const QImage& img)
{
    // Where the record's lines start, and a box around the text each can cover.
    const int px = usbsim::OnScreenTextPixelSize(img.size());
    // The boxes are 9 and 5 pixel sizes wide and one and a half high, starting where each line
    // does.
    const QRect boxes[] = {
        QRect(QPoint(0, 900 * img.height() / 1152), QSize(9 * px, px * 3 / 2)),
        QRect(QPoint(704 * img.width() / 1408, 100 * img.height() / 1152), QSize(5 * px, px * 3 / 2))};
    int inside[2] = {0, 0};
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (!IsTextPixel(base.pixel(x, y), img.pixel(x, y))) {
                continue;
            }
            bool placed = false;
            for (int i = 0; i < 2; ++i) {
                if (boxes[i].contains(x, y)) {
                    ++inside[i];
                    placed = true;
                } else if (boxes[i].adjusted(-16, -16, 16, 16).contains(x, y)) {
                    placed = true; // a codec's blocks around the text
                }
            }
            if (!placed) {
                return QStringLiteral("text pixel outside the records' boxes at %1,%2").arg(x).arg(y);
            }
        }
    }
    if (inside[0] < 10 || inside[1] < 10) {
        return QStringLiteral("too few text pixels: %1 and %2").arg(inside[0]).arg(inside[1]);
    }
    return QString();
}

// The grey ramp under the bars from a quarter to three quarters of the width.
int RampSpan(const QImage& img)
{
    // y is 17/24 of the height, row 126 at 180 high. The span is the luma at three quarters of the
    // width minus the luma at a quarter.
    const double y = 2.0 / 3 + 1.0 / 24;
    return Luma(Around(img, 0.75, y)) - Luma(Around(img, 0.25, y));
}

// An empty string means the frame passes, and otherwise the message goes to QVERIFY2. less(a, b)
// passes only when a is strictly below b. So LumaUp needs the mean luma more than 15 above the
// baseline's, and ContrastUp a span over 1.4 times: a baseline span of 60 needs more than 84.
QString Check(Measure m, const Expect& e, const QImage& base, const QImage& img)
{
    const auto less = [](double a, double b, const char* what) {
        return a < b ? QString() : QStringLiteral("%1: %2 not below %3").arg(what).arg(a).arg(b);
    };
    switch (m) {
    // Same allows a mean luma difference under 1 and the top-left block within 8 per channel.
    case Measure::Same:
        return qAbs(MeanLuma(img) - MeanLuma(base)) < 1.0 &&
                       Near(Around(img, 0.03, 0.03), Around(base, 0.03, 0.03), 8)
                   ? QString()
                   : QStringLiteral("the frame changed");
    case Measure::LumaUp:
        return less(MeanLuma(base) + 15, MeanLuma(img), "mean luma");
    case Measure::LumaDown:
        return less(MeanLuma(img) + 15, MeanLuma(base), "mean luma");
    case Measure::ContrastUp:
        return less(RampSpan(base) * 1.4, RampSpan(img), "grey ramp's span");
    case Measure::ContrastDown:
        return less(RampSpan(img) * 1.4, RampSpan(base), "grey ramp's span");
    case Measure::Grey:
        // Seven equal bars across the width, sampled at their centres at 15% of the height. Bar 0,
        // the white one, has no colour to lose and is skipped.
        for (int bar = 1; bar < 7; ++bar) {
            if (Chroma(Around(img, (bar + 0.5) / 7, 0.15)) > 25) {
                return QStringLiteral("bar %1 still coloured: %2")
                    .arg(bar)
                    .arg(Describe(Around(img, (bar + 0.5) / 7, 0.15)));
            }
        }
        return QString();
    case Measure::MoreColour:
        // Bar 1 is the yellow bar, and its chroma must grow by more than 15.
        return less(Chroma(Around(base, 1.5 / 7, 0.15)) + 15, Chroma(Around(img, 1.5 / 7, 0.15)),
                    "yellow's chroma");
    case Measure::Warm:
    case Measure::Cool: {
        // Warm needs red over blue by more than 40 on the white bar, and Cool needs blue over red
        // by more than 40.
        const QRgb white = Around(img, 0.5 / 7, 0.15);
        const int cast = qRed(white) - qBlue(white);
        return (m == Measure::Warm ? cast > 40 : cast < -40)
                   ? QString()
                   : QStringLiteral("white bar %1").arg(Describe(white));
    }
    case Measure::Sharper:
        return less(EdgeEnergy(base) * 1.2, EdgeEnergy(img), "edge energy");
    case Measure::Softer:
        return less(EdgeEnergy(img) * 1.2, EdgeEnergy(base), "edge energy");
    case Measure::Corners: {
        // The white bar's and blue bar's colours must show at the corners Expect names, within the
        // default tolerance.
        const QPointF w = CornerPoint(e.white.x());
        const QPointF b = CornerPoint(e.white.y());
        const QRgb atWhite = Around(img, w.x(), w.y());
        const QRgb atBlue = Around(img, b.x(), b.y());
        if (!Near(atWhite, usbsim::TestPatternBarColor(0)) || !Near(atBlue, usbsim::TestPatternBarColor(6))) {
            return QStringLiteral("white corner %1, blue corner %2").arg(Describe(atWhite), Describe(atBlue));
        }
        return QString();
    }
    case Measure::EdgeColours: {
        // Edge bars are checked only when left is set, and bottomCentre only when it is nonzero.
        if (e.left >= 0) {
            const QRgb l = Around(img, 0.03, 0.15);
            const QRgb r = Around(img, 0.97, 0.15);
            if (!Near(l, usbsim::TestPatternBarColor(e.left)) ||
                !Near(r, usbsim::TestPatternBarColor(e.right))) {
                return QStringLiteral("edges %1 and %2").arg(Describe(l), Describe(r));
            }
        }
        if (e.bottomCentre) {
            const QRgb c = Around(img, 0.5, 0.97);
            if (!Near(c, e.bottomCentre)) {
                return QStringLiteral("bottom centre %1").arg(Describe(c));
            }
        }
        return QString();
    }
    case Measure::OnScreenText:
        return CheckTextPlacement(base, img);
    }
    // Reached only for a value outside Measure, since every case returns.
    return QStringLiteral("unknown measure");
}

// Collects what a stream callback delivers.
struct Sink
{
    // Guards frames against the callback, each call of which appends a copy of the delivered
    // buffer.
    std::mutex mutex;
    std::vector<QByteArray> frames;
    static void callback(int, tagUSB_FRAME_INFO* info, void* user)
    {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.emplace_back(reinterpret_cast<const char*>(info->pBuffer), int(info->dwBufSize));
    }
};

// Converts one picture in any libav pixel format to a same-size RGB32 image with point sampling.
// Returns a null image when the context can't be made or the scaling doesn't cover all rows.
QImage FromPlanes(AVPixelFormat format, const uint8_t* const planes[4], const int strides[4], int w, int h)
{
    QImage out(w, h, QImage::Format_RGB32);
    SwsContext* sws =
        sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
    const bool ok = sws && sws_scale(sws, planes, strides, 0, h, dst, dstStride) == h;
    sws_freeContext(sws);
    return ok ? out : QImage();
}

// YUY2 is one packed plane of 2 bytes per pixel. Any other type is read as NV12: a full-size luma
// plane followed by interleaved chroma at stride w.
QImage FromRaw(uint32_t type, const QByteArray& data, int w, int h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    if (type == USB_STREAM_YUY2) {
        const uint8_t* planes[4] = {p, nullptr, nullptr, nullptr};
        const int strides[4] = {w * 2, 0, 0, 0};
        return FromPlanes(AV_PIX_FMT_YUYV422, planes, strides, w, h);
    }
    const uint8_t* planes[4] = {p, p + w * h, nullptr, nullptr};
    const int strides[4] = {w, w, 0, 0};
    return FromPlanes(AV_PIX_FMT_NV12, planes, strides, w, h);
}

// Decodes an Annex B stream from its first frame on; the last picture, null when any frame fails.
QImage DecodeH264(const std::vector<QByteArray>& frames)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QImage last;
    bool ok = ctx && pkt && frame && avcodec_open2(ctx, codec, nullptr) >= 0;
    // One round past the last frame sends the null packet that flushes the decoder. Every ready
    // picture is drained after each send, so last ends as the final picture.
    for (size_t i = 0; ok && i <= frames.size(); ++i) {
        if (i < frames.size()) {
            av_new_packet(pkt, frames[i].size());
            std::memcpy(pkt->data, frames[i].constData(), size_t(frames[i].size()));
            ok = avcodec_send_packet(ctx, pkt) >= 0;
            av_packet_unref(pkt);
        } else {
            ok = avcodec_send_packet(ctx, nullptr) >= 0;
        }
        while (ok && avcodec_receive_frame(ctx, frame) >= 0) {
            // A picture with decode errors, or one marked corrupt, fails the whole stream.
            ok = !(frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT));
            last = FromPlanes(AVPixelFormat(frame->format), frame->data, frame->linesize, frame->width,
                              frame->height);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok ? last : QImage();
}

// The first picture of a video file.
QImage DecodeFirstFrame(const QByteArray& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.constData(), nullptr, nullptr) < 0) {
        return QImage();
    }
    QImage picture;
    const AVCodec* codec = nullptr;
    // The best video stream, or -1 when the stream info can't be read or there is no video.
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    AVCodecContext* ctx = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (ctx && avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) >= 0) {
        bool sent = true;
        // Reads until the first picture. At end of file a null packet flushes the decoder, and the
        // loop stops after one more try to receive.
        while (picture.isNull() && sent) {
            sent = av_read_frame(format, pkt) >= 0;
            if (sent && pkt->stream_index == stream) {
                avcodec_send_packet(ctx, pkt);
            } else if (!sent) {
                avcodec_send_packet(ctx, nullptr);
            }
            av_packet_unref(pkt);
            if (avcodec_receive_frame(ctx, frame) >= 0) {
                picture = FromPlanes(AVPixelFormat(frame->format), frame->data, frame->linesize, frame->width,
                                     frame->height);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return picture;
}

} // namespace

// Each test function gets a freshly reset SDK and a newly plugged camera, logged in by path. Of
// the members, only m_baseline carries over between test functions.
class TestCameraPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingShowsOnEveryChannel_data();
    void settingShowsOnEveryChannel();
    void defaultSettingsKeepTheBareScene();
    void encodedStreamsAreReencodedOnlyWhileASettingDiffers_data();
    void encodedStreamsAreReencodedOnlyWhileASettingDiffers();
    void aHeldSettingRepeatsItsEncodedRound_data();
    void aHeldSettingRepeatsItsEncodedRound();

private:
    void plugCamera();
    QImage grab(Channel channel);
    QImage grabStream(uint32_t type);
    QImage grabRecording();
    bool write(const Write& w);

    // Login handle from LoginByPath, -1 until plugCamera succeeds.
    int m_login = -1;
    // The simulator's own camera object, read directly for its picture settings.
    std::shared_ptr<usbsim::Camera> m_camera;
    // Filled the first time a channel is needed and kept across rows. Rows run one by one with the
    // channels inside each, so the first row, nothing set, fills all seven before any setting is
    // written.
    std::map<int, QImage> m_baseline; // per channel, at default settings
};

// Skips the whole class when libavcodec can't encode H.264.
void TestCameraPicture::initTestCase()
{
    if (!usbsim::HasH264Encoder()) {
        QSKIP("libavcodec has no H.264 encoder");
    }
}

void TestCameraPicture::plugCamera()
{
    usbsim::DeviceDesc d;
    d.kind = usbsim::DeviceKind::Camera;
    d.vid = 0x2E1A;
    d.pid = 0x4C01;
    d.serial = "FFFFFFFF_PIC_1"; // every private type, the mirror among them
    d.name = "Picture Cam";
    d.path = "usb-picture-cam";
    d.model = "pro";
    // All four stream types at one size and rate, so every channel's frame compares at kWidth by
    // kHeight.
    d.videoFormats = {{usbsim::StreamMjpeg, kWidth, kHeight, {30}},
                      {usbsim::StreamH264, kWidth, kHeight, {30}},
                      {usbsim::StreamYuy2, kWidth, kHeight, {30}},
                      {usbsim::StreamNv12, kWidth, kHeight, {30}}};
    m_camera = usbsim::Bus::Instance()->camera(usbsim::Bus::Instance()->plug(d));
    // USB_Init runs after the plug and before logging in by the descriptor's path.
    QVERIFY(USB_Init());
    m_login = trellistest::LoginByPath(d.path);
    QVERIFY(m_login >= 0);
}

// With manual frames, a channel delivers only when PumpChannel asks, and kept last frames let
// LastFrame return what was delivered. The camera is plugged again after the reset for every test.
void TestCameraPicture::init()
{
    trellis::test::Reset();
    trellis::test::SetManualFrames(true);
    trellis::test::KeepLastFrames(true);
    plugCamera();
}

// Switches both modes back off after resetting.
void TestCameraPicture::cleanup()
{
    trellis::test::Reset();
    trellis::test::KeepLastFrames(false);
    trellis::test::SetManualFrames(false);
}

// The record is the input buffer. The call succeeds on a nonzero return, and on failure the caller
// reports USB_GetLastError.
bool TestCameraPicture::write(const Write& w)
{
    UsbConfigInputInfo in{};
    UsbConfigOutputInfo out{};
    in.lpInBuffer = const_cast<char*>(w.record.constData());
    in.dwInBufferSize = uint32_t(w.record.size());
    return USB_SetDeviceConfig(m_login, w.command, &in, &out) != 0;
}

// Pumps two frames into the sink, then checks that the kept last frame is the last one the
// callback got. MJPEG and raw frames are decoded from that one frame. H.264 decodes the whole run,
// because later frames depend on earlier ones.
QImage TestCameraPicture::grabStream(uint32_t type)
{
    Sink sink;
    UsbStreamCallbackParam p{};
    p.dwSize = sizeof p;
    p.dwStreamType = type;
    p.fnStreamCallBack = &Sink::callback;
    p.pUser = &sink;
    const int handle = USB_StartStreamCallback(m_login, &p);
    if (handle < 0 || trellis::test::PumpChannel(handle, 2) != 2) {
        return QImage();
    }
    trellis::test::DeliveredFrame last;
    const bool kept = trellis::test::LastFrame(handle, &last);
    const bool stopped = USB_StopChannel(m_login, handle) != 0;
    if (!kept || !stopped || last.data != sink.frames.back()) {
        return QImage();
    }
    if (type == USB_STREAM_MJPEG) {
        return QImage::fromData(last.data, "JPG").convertToFormat(QImage::Format_RGB32);
    }
    if (type == USB_STREAM_H264) {
        return DecodeH264(sink.frames);
    }
    return FromRaw(type, last.data, last.width, last.height);
}

// Records three pumped frames to an MP4 in a temporary directory and decodes the first picture.
// The directory goes when the function returns, after decoding.
QImage TestCameraPicture::grabRecording()
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/take.mp4").toLocal8Bit();
    UsbRecordParam r{};
    r.dwSize = sizeof r;
    r.dwStreamType = USB_STREAM_MP4;
    std::memcpy(r.szFilePath, path.constData(), size_t(path.size()));
    const int handle = USB_StartRecord(m_login, &r);
    if (handle < 0) {
        return QImage();
    }
    trellis::test::PumpChannel(handle, 3);
    if (!USB_StopChannel(m_login, handle)) {
        return QImage();
    }
    return DecodeFirstFrame(path);
}

// Preview draws into a window, so a shown QLabel of frame size supplies the handle, and the
// picture comes from the kept last frame. Capture fills a buffer with a JPEG of dwPicLength bytes.
QImage TestCameraPicture::grab(Channel channel)
{
    switch (channel) {
    case Preview: {
        QLabel window;
        window.resize(kWidth, kHeight);
        window.show();
        UsbPreviewParam p{};
        p.dwSize = sizeof p;
        p.dwPreviewType = USB_STREAM_PS_MJPEG;
        p.hWnd = uintptr_t(window.winId());
        const int handle = USB_StartPreview(m_login, &p);
        trellis::test::PumpChannel(handle, 1);
        trellis::test::DeliveredFrame last;
        const bool kept = trellis::test::LastFrame(handle, &last);
        const bool stopped = USB_StopChannel(m_login, handle) != 0;
        return kept && stopped ? last.picture : QImage();
    }
    case Capture: {
        std::vector<uint8_t> buffer(USB_CAPTURE_BUFFER_SIZE);
        UsbCaptureParam c{};
        c.dwCaptureMode = USB_CAPTURE_MODE_BUFFER;
        c.pBuffer = buffer.data();
        c.dwBufferSize = USB_CAPTURE_BUFFER_SIZE;
        if (!USB_Capture(m_login, &c)) {
            return QImage();
        }
        return QImage::fromData(buffer.data(), int(c.dwPicLength), "JPG")
            .convertToFormat(QImage::Format_RGB32);
    }
    case StreamMjpeg:
        return grabStream(USB_STREAM_MJPEG);
    case StreamH264:
        return grabStream(USB_STREAM_H264);
    case StreamYuy2:
        return grabStream(USB_STREAM_YUY2);
    case StreamNv12:
        return grabStream(USB_STREAM_NV12);
    case Recording:
        return grabRecording();
    }
    return QImage();
}

// Each row runs on all seven channels and is named row / channel. corners holds the white and blue
// corner codes. edgeBars holds the left and right bar indices, with -1 meaning unchecked.
// bottomCentre is a colour, checked when nonzero.
void TestCameraPicture::settingShowsOnEveryChannel_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<int>("measure");
    QTest::addColumn<QPoint>("corners"); // white bar's corner, blue bar's corner
    QTest::addColumn<QPoint>("edgeBars");
    QTest::addColumn<uint>("bottomCentre");

    struct Row
    {
        const char* name;
        Writes writes;
        Measure measure;
        QPoint corners;
        QPoint edgeBars = QPoint(-1, -1);
        QRgb bottomCentre = 0;
    };
    // Bar 3's colour should show at the bottom centre when tilted up, and near black when tilted
    // down.
    const QRgb green = usbsim::TestPatternBarColor(3);
    const QRgb dark = qRgb(16, 16, 16);
    // With no rotation, the white bar's corner is 0 and the blue bar's is 1. A clockwise turn
    // moves each one corner on, to 1 and 2. Mirroring horizontally swaps them to 1 and 0.
    const std::vector<Row> rows = {
        {"nothing set", {}, Measure::Same, {}},
        {"text record switched off", {Osd(false)}, Measure::Same, {}},
        {"brightness up", {Property(USB_SET_BRIGHTNESS, 90)}, Measure::LumaUp, {}},
        {"brightness down", {Property(USB_SET_BRIGHTNESS, 10)}, Measure::LumaDown, {}},
        {"contrast up", {Property(USB_SET_CONTRAST, 100)}, Measure::ContrastUp, {}},
        {"contrast down", {Property(USB_SET_CONTRAST, 0)}, Measure::ContrastDown, {}},
        {"saturation off", {Property(USB_SET_SATURATION, 0)}, Measure::Grey, {}},
        {"saturation up", {Property(USB_SET_SATURATION, 100)}, Measure::MoreColour, {}},
        {"sharpness up", {Property(USB_SET_SHARPNESS, 15)}, Measure::Sharper, {}},
        {"sharpness down", {Property(USB_SET_SHARPNESS, 0)}, Measure::Softer, {}},
        {"white balance warm", {Property(USB_SET_WHITE_BALANCE, 6500)}, Measure::Warm, {}},
        {"white balance cool", {Property(USB_SET_WHITE_BALANCE, 2800)}, Measure::Cool, {}},
        {"exposure longer", {Property(USB_SET_EXPOSURE, -2)}, Measure::LumaUp, {}},
        {"exposure shorter", {Property(USB_SET_EXPOSURE, -11)}, Measure::LumaDown, {}},
        {"low light", {Property(USB_SET_LOW_LIGHT, 1)}, Measure::LumaUp, {}},
        {"rotation code 0", {Rotation(0)}, Measure::Corners, {0, 1}},
        {"rotation code 1: clockwise", {Rotation(1)}, Measure::Corners, {1, 2}},
        {"rotation code 2: half turn", {Rotation(2)}, Measure::Corners, {2, 3}},
        {"rotation code -1: counter-clockwise", {Rotation(-1)}, Measure::Corners, {3, 0}},
        {"mirror horizontal", Mirror(1), Measure::Corners, {1, 0}},
        {"mirror vertical", Mirror(2), Measure::Corners, {3, 2}},
        {"mirror both", Mirror(3), Measure::Corners, {2, 3}},
        {"zoom 2x: centre crop", {Property(USB_SET_ZOOM, 200)}, Measure::EdgeColours, {}, {1, 5}},
        {"zoom 2x, pan right",
         {Property(USB_SET_ZOOM, 200), Property(USB_SET_PAN, 170)},
         Measure::EdgeColours,
         {},
         {3, 6}},
        {"zoom 2x, pan left",
         {Property(USB_SET_ZOOM, 200), Property(USB_SET_PAN, -170)},
         Measure::EdgeColours,
         {},
         {0, 3}},
        {"zoom 2x, tilt up",
         {Property(USB_SET_ZOOM, 200), Property(USB_SET_TILT, 30)},
         Measure::EdgeColours,
         {},
         {-1, -1},
         green},
        {"zoom 2x, tilt down",
         {Property(USB_SET_ZOOM, 200), Property(USB_SET_TILT, -30)},
         Measure::EdgeColours,
         {},
         {-1, -1},
         dark},
        {"on-screen text", {Osd(true)}, Measure::OnScreenText, {}},
    };
    for (const Row& row : rows) {
        for (int channel = Preview; channel <= Recording; ++channel) {
            QTest::addRow("%s / %s", row.name, kChannelNames[channel])
                << channel << row.writes << int(row.measure) << row.corners << row.edgeBars
                << uint(row.bottomCentre);
        }
    }
}

// Writes the row's records in order, then grabs one frame and measures it against the channel's
// baseline. The frame stays 320 by 180 even for quarter turns.
void TestCameraPicture::settingShowsOnEveryChannel()
{
    QFETCH(int, channel);
    QFETCH(Writes, writes);
    QFETCH(int, measure);
    QFETCH(QPoint, corners);
    QFETCH(QPoint, edgeBars);
    QFETCH(uint, bottomCentre);
    if (!m_baseline.count(channel)) {
        m_baseline[channel] = grab(Channel(channel));
    }
    const QImage base = m_baseline[channel];
    QVERIFY(!base.isNull());
    for (const Write& w : writes) {
        QVERIFY2(write(w),
                 qPrintable(QStringLiteral("command %1: error %2").arg(w.command).arg(USB_GetLastError())));
    }
    const QImage frame = grab(Channel(channel));
    QVERIFY(!frame.isNull());
    QCOMPARE(frame.size(), QSize(kWidth, kHeight));
    Expect e;
    e.white = corners;
    e.left = edgeBars.x();
    e.right = edgeBars.y();
    e.bottomCentre = bottomCentre;
    const QString failure = Check(Measure(measure), e, base, frame);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCameraPicture::defaultSettingsKeepTheBareScene()
{
    // Every channel draws through the settings; at their defaults the picture is the scene's, byte for byte.
    const usbsim::VideoMode mode{usbsim::StreamMjpeg, kWidth, kHeight, 30};
    // Frames 0, 7 and 99 of the pattern, with the second argument index*33, must be equal images
    // whether drawn bare or through the camera's current default settings.
    for (uint32_t index : {0u, 7u, 99u}) {
        const QImage scene = usbsim::RenderTestPattern("Cam", mode, index * 33, index, QSize(320, 180));
        QCOMPARE(usbsim::RenderCameraPicture("Cam", mode, index * 33, index, m_camera->pictureSettings(),
                                             QSize(320, 180)),
                 scene);
    }
    // A setting put back to its default counts as default again.
    QVERIFY(write(Property(USB_SET_BRIGHTNESS, 90)));
    QVERIFY(!m_camera->pictureSettings().isDefault());
    QVERIFY(write(Property(USB_SET_BRIGHTNESS, 50)));
    // These writes leave the settings default, so 50, 4600 and rotation 0 all count as default.
    QVERIFY(write(Property(USB_SET_WHITE_BALANCE, 4600)));
    QVERIFY(write(Rotation(0)));
    QVERIFY(m_camera->pictureSettings().isDefault());
}

void TestCameraPicture::encodedStreamsAreReencodedOnlyWhileASettingDiffers_data()
{
    QTest::addColumn<uint>("type");
    QTest::newRow("MJPEG") << uint(USB_STREAM_MJPEG);
    QTest::newRow("H.264") << uint(USB_STREAM_H264);
}

// A 30-frame loop is served as stored bytes while the settings are default, and encoded live while
// one differs. Pumped: 3 frames at default, 3 at brightness 80, then 26 after brightness returns
// to 50, 32 in all. MJPEG returns to the loop's bytes at frame 6. H.264 stays live until frame 30,
// where the loop starts again, and then matches loop frames 0 and 1.
void TestCameraPicture::encodedStreamsAreReencodedOnlyWhileASettingDiffers()
{
    QFETCH(uint, type);
    const auto loop = usbsim::GetEncodedLoop("Picture Cam", {int32_t(type), kWidth, kHeight, 30});
    QVERIFY(loop && loop->frames.size() == 30);
    // The index wraps modulo the loop, so frame 30 compares with loop frame 0.
    const auto loopFrame = [&](size_t i) {
        const auto& f = loop->frames[i % loop->frames.size()].data;
        return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size()));
    };
    Sink sink;
    UsbStreamCallbackParam p{};
    p.dwSize = sizeof p;
    p.dwStreamType = type;
    p.fnStreamCallBack = &Sink::callback;
    p.pUser = &sink;
    const int handle = USB_StartStreamCallback(m_login, &p);
    QVERIFY(handle >= 0);

    QCOMPARE(trellis::test::PumpChannel(handle, 3), 3); // frames 0..2: the loop's own bytes
    QVERIFY(write(Property(USB_SET_BRIGHTNESS, 80)));
    QCOMPARE(trellis::test::PumpChannel(handle, 3), 3); // 3..5: encoded live
    QVERIFY(write(Property(USB_SET_BRIGHTNESS, 50)));
    QCOMPARE(trellis::test::PumpChannel(handle, 26), 26); // 6..31: H.264 stays live until the loop's IDR
    trellis::test::DeliveredFrame last;
    QVERIFY(trellis::test::LastFrame(handle, &last));
    QVERIFY(USB_StopChannel(m_login, handle));

    const auto& frames = sink.frames;
    QCOMPARE(int(frames.size()), 32);
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(frames[i], loopFrame(i));
    }
    for (size_t i = 3; i < 6; ++i) {
        QVERIFY2(frames[i] != loopFrame(i), qPrintable(QString::number(i)));
    }
    const bool h264 = type == USB_STREAM_H264;
    for (size_t i = 6; i < 30; ++i) {
        QCOMPARE(frames[i] == loopFrame(i), !h264);
    }
    QCOMPARE(frames[30], loopFrame(30));
    QCOMPARE(frames[31], loopFrame(31));
    QCOMPARE(last.data, frames[31]);
    if (h264) {
        // The live part opens with an IDR frame carrying the loop's SPS and PPS, and the whole stream
        // decodes without a broken reference across either switch.
        const QByteArray headers(reinterpret_cast<const char*>(loop->headers.data()),
                                 int(loop->headers.size()));
        QVERIFY(frames[3].startsWith(headers));
        QVERIFY(!DecodeH264(frames).isNull());
    }
}

void TestCameraPicture::aHeldSettingRepeatsItsEncodedRound_data()
{
    // The same two encoded types.
    encodedStreamsAreReencodedOnlyWhileASettingDiffers_data();
}

// With saturation 90 held from the start, every frame is encoded live. Once a round of 30 is
// encoded it is replayed, so frames 30 to 59 equal 0 to 29. Changing saturation at frame 65, loop
// position 5, encodes live again, so frame 65 differs from frame 35, the same position one round
// earlier; 95 frames are pumped.
void TestCameraPicture::aHeldSettingRepeatsItsEncodedRound()
{
    QFETCH(uint, type);
    const bool h264 = type == USB_STREAM_H264;
    const auto loop = usbsim::GetEncodedLoop("Picture Cam", {int32_t(type), kWidth, kHeight, 30});
    QVERIFY(loop);
    QVERIFY(write(Property(USB_SET_SATURATION, 90)));
    Sink sink;
    UsbStreamCallbackParam p{};
    p.dwSize = sizeof p;
    p.dwStreamType = type;
    p.fnStreamCallBack = &Sink::callback;
    p.pUser = &sink;
    const int handle = USB_StartStreamCallback(m_login, &p);
    QVERIFY(handle >= 0);
    QCOMPARE(trellis::test::PumpChannel(handle, 65), 65);
    // A change in the middle of a repeated round: encoded live again from there.
    QVERIFY(write(Property(USB_SET_SATURATION, 20)));
    QCOMPARE(trellis::test::PumpChannel(handle, 30), 30);
    QVERIFY(USB_StopChannel(m_login, handle));

    const auto& frames = sink.frames;
    for (size_t i = 0; i < 30; ++i) {
        // (An H.264 P frame may come out as the loop's: only the box moves, over grey the saturation
        // leaves alone.)
        QVERIFY2((h264 && i > 0) ||
                     frames[i] != QByteArray(reinterpret_cast<const char*>(loop->frames[i].data.data()),
                                             int(loop->frames[i].data.size())),
                 qPrintable(QString::number(i)));
        QCOMPARE(frames[30 + i], frames[i]); // the second round is the first one again
    }
    QVERIFY(frames[65] != frames[35]);
    if (h264) {
        const QByteArray headers(reinterpret_cast<const char*>(loop->headers.data()),
                                 int(loop->headers.size()));
        // frames[0] opens the stream with the loop's headers. Decoding all 95 frames checks that
        // no reference breaks at the replay or at the switch.
        QVERIFY(frames[0].startsWith(headers));
        QVERIFY(frames[65].startsWith(headers)); // the switch back to live encoding opens with an IDR frame
        QVERIFY(!DecodeH264(frames).isNull());
    }
}

VISTRO_TEST_MAIN(TestCameraPicture)
#include "tst_camerapicture.moc"
