#include "usbsim/CameraPicture.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "usbsim/UsbStream.h"

#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

#include "stream/SceneInto.h"

namespace usbsim {

namespace {

// The plane the pages place text in when a record gives none.
constexpr int kDefaultPlaneWidth = 1408;
constexpr int kDefaultPlaneHeight = 1152;

inline int Clamp8(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A picture kept by a stream thread for its next frame: reused when it has the size and nobody else
// holds it any more, so a frame costs no fresh pages (they are dear on a virtual machine).
QImage& Reusable(QImage& kept, const QSize& size)
{
    if (kept.size() != size || kept.format() != QImage::Format_RGB32 || !kept.isDetached()) {
        kept = QImage(size, QImage::Format_RGB32);
    }
    return kept;
}

// Zoom, pan and tilt (the part of the scene the camera looks at, scaled back to the scene's size), then
// rotation, then mirroring: from `scene` into `out`, through the spare pictures between steps.
void Geometry(const QImage& scene, const PictureSettings& s, QImage& spare, QImage& spare2, QImage& out)
{
    const int w = scene.width();
    const int h = scene.height();
    const bool quarter = s.rotation == RotateClockwise || s.rotation == RotateCounterClockwise;
    bool horizontal = s.mirrorHorizontal;
    bool vertical = s.mirrorVertical;
    if (s.rotation == RotateHalfTurn) {
        horizontal = !horizontal;
        vertical = !vertical;
    }
    const bool flip = horizontal || vertical;
    const QImage* from = &scene;
    if (s.zoom > 1.0) {
        QImage& to = quarter || flip ? Reusable(spare, scene.size()) : out;
        const int cw = std::max(1, int(std::lround(w / s.zoom)));
        const int ch = std::max(1, int(std::lround(h / s.zoom)));
        const double pan = std::max(-1.0, std::min(1.0, s.panX));
        const double tilt = std::max(-1.0, std::min(1.0, s.tiltY));
        const int x = int(std::lround((w - cw) * (1.0 + pan) / 2.0));
        const int y = int(std::lround((h - ch) * (1.0 - tilt) / 2.0));
        libyuv::ARGBScale(scene.constScanLine(y) + x * 4, int(scene.bytesPerLine()), cw, ch, to.bits(),
                          int(to.bytesPerLine()), w, h, libyuv::kFilterBilinear);
        from = &to;
    }
    if (quarter) {
        // `out` has the frame's size: the scene's, turned.
        QImage& to = flip ? Reusable(from == &spare ? spare2 : spare, out.size()) : out;
        libyuv::ARGBRotate(from->constBits(), int(from->bytesPerLine()), to.bits(), int(to.bytesPerLine()), w,
                           h, s.rotation == RotateClockwise ? libyuv::kRotate90 : libyuv::kRotate270);
        from = &to;
    }
    if (flip) {
        // A negative height reads the source bottom up: the vertical flip.
        const int rows = vertical ? -from->height() : from->height();
        if (horizontal) {
            libyuv::ARGBMirror(from->constBits(), int(from->bytesPerLine()), out.bits(),
                               int(out.bytesPerLine()), from->width(), rows);
        } else {
            libyuv::ARGBCopy(from->constBits(), int(from->bytesPerLine()), out.bits(),
                             int(out.bytesPerLine()), from->width(), rows);
        }
    }
}

// out = c + a * (c - blur), blur the 3x3 box around the pixel; a < 0 softens, -1 is the blur itself.
// Works on the bytes of each row (alpha is 255 everywhere and stays so), in loops the compiler turns
// into vector code.
__attribute__((optimize("tree-vectorize"))) void Sharpen(QImage* picture, double amount)
{
    const int w = picture->width();
    const int h = picture->height();
    if (w < 3 || h < 3 || amount == 0.0) {
        return;
    }
    const int32_t k = int32_t(std::lround(amount * 65536.0 / 9.0)); // a / 9 in 16.16
    const int n = w * 4;
    // Horizontal three-pixel sums of the rows above, at and below the one being written, each made
    // before its row is overwritten.
    thread_local std::vector<int16_t> up;
    thread_local std::vector<int16_t> here;
    thread_local std::vector<int16_t> down;
    up.resize(size_t(n));
    here.resize(size_t(n));
    down.resize(size_t(n));
    auto rowSums = [&](int y, int16_t* out) {
        const uint8_t* p = picture->constScanLine(y);
        for (int j = 0; j < 4; ++j) {
            out[j] = int16_t(p[j] * 2 + p[j + 4]);
            out[n - 4 + j] = int16_t(p[n - 4 + j] * 2 + p[n - 8 + j]);
        }
        for (int j = 4; j < n - 4; ++j) {
            out[j] = int16_t(p[j - 4] + p[j] + p[j + 4]);
        }
    };
    rowSums(0, here.data());
    up = here;
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) {
            rowSums(y + 1, down.data());
        } else {
            down = here;
        }
        uint8_t* p = picture->scanLine(y);
        const int16_t* u = up.data();
        const int16_t* c = here.data();
        const int16_t* d = down.data();
        for (int j = 0; j < n; ++j) {
            const int32_t detail = int32_t(p[j]) * 9 - (int32_t(u[j]) + c[j] + d[j]);
            const int32_t v = p[j] + ((detail * k) >> 16);
            p[j] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        std::swap(up, here);
        std::swap(here, down);
    }
}

} // namespace

bool PictureSettings::geometryNeutral() const
{
    return rotation == RotateNone && !mirrorHorizontal && !mirrorVertical && zoom <= 1.0;
}

bool PictureSettings::colourNeutral() const
{
    return gain == 1.0 && redGain == 1.0 && blueGain == 1.0 && brightness == 0 && contrast == 1.0 &&
           saturation == 1.0;
}

bool operator==(const PictureSettings& a, const PictureSettings& b)
{
    const auto sameLines = [](const OsdState& x, const OsdState& y) {
        return x.lines.size() == y.lines.size() && std::equal(x.lines.begin(), x.lines.end(), y.lines.begin(),
                                                              [](const OsdLine& l, const OsdLine& r) {
                                                                  return l.x == r.x && l.y == r.y &&
                                                                         l.text == r.text;
                                                              });
    };
    return a.rotation == b.rotation && a.mirrorHorizontal == b.mirrorHorizontal &&
           a.mirrorVertical == b.mirrorVertical && a.zoom == b.zoom && a.panX == b.panX &&
           a.tiltY == b.tiltY && a.gain == b.gain && a.redGain == b.redGain && a.blueGain == b.blueGain &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation &&
           a.sharpness == b.sharpness && a.osd.enable == b.osd.enable &&
           a.osd.planeWidth == b.osd.planeWidth && a.osd.planeHeight == b.osd.planeHeight &&
           sameLines(a.osd, b.osd);
}

bool PictureSettings::osdShown() const
{
    if (!osd.enable) {
        return false;
    }
    return std::any_of(osd.lines.begin(), osd.lines.end(), [](const OsdLine& l) { return !l.text.empty(); });
}

void ApplyColourSettings(QImage* picture, const PictureSettings& s)
{
    if (!picture || picture->isNull()) {
        return;
    }
    if (picture->format() != QImage::Format_RGB32 && picture->format() != QImage::Format_ARGB32) {
        *picture = picture->convertToFormat(QImage::Format_RGB32);
    }
    if (!s.colourNeutral()) {
        // Gain, white balance, brightness and contrast act on each channel alone: one table, in the
        // pixels' byte order (blue, green, red, alpha).
        uint8_t table[256 * 4];
        const double channelGain[3] = {s.gain * s.blueGain, s.gain, s.gain * s.redGain};
        for (int v = 0; v < 256; ++v) {
            for (int c = 0; c < 3; ++c) {
                const double lit = v * channelGain[c] + s.brightness;
                table[v * 4 + c] = uint8_t(Clamp8(int(std::lround((lit - 128.0) * s.contrast + 128.0))));
            }
            table[v * 4 + 3] = uint8_t(v);
        }
        libyuv::ARGBColorTable(picture->bits(), int(picture->bytesPerLine()), table, 0, 0, picture->width(),
                               picture->height());
        if (s.saturation != 1.0) {
            // Each channel moves away from (or towards) the pixel's luma: c' = s c + (1 - s) Y, in 64ths.
            const double sat = std::max(0.0, std::min(2.0, s.saturation));
            const double weight[3] = {0.114, 0.587, 0.299}; // of blue, green, red in the luma
            int8_t matrix[16] = {};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    const double k = (1.0 - sat) * weight[col] + (row == col ? sat : 0.0);
                    matrix[row * 4 + col] = int8_t(std::max(-128L, std::min(127L, std::lround(k * 64.0))));
                }
            }
            matrix[15] = 64;
            libyuv::ARGBColorMatrix(picture->constBits(), int(picture->bytesPerLine()), picture->bits(),
                                    int(picture->bytesPerLine()), matrix, picture->width(),
                                    picture->height());
        }
    }
    Sharpen(picture, std::max(-1.0, s.sharpness));
}

QRgb OnScreenTextColor()
{
    return qRgb(255, 96, 0);
}

int OnScreenTextPixelSize(const QSize& picture)
{
    return std::max(8, picture.height() / 24);
}

QPoint OnScreenTextOrigin(const OsdState& osd, const OsdLine& line, const QSize& picture)
{
    const int64_t pw = osd.planeWidth > 0 ? osd.planeWidth : kDefaultPlaneWidth;
    const int64_t ph = osd.planeHeight > 0 ? osd.planeHeight : kDefaultPlaneHeight;
    return QPoint(int(int64_t(line.x) * picture.width() / pw), int(int64_t(line.y) * picture.height() / ph));
}

void DrawOnScreenText(QImage* picture, const OsdState& osd)
{
    if (!picture || picture->isNull() || !osd.enable) {
        return;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    QPainter p(picture);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(OnScreenTextPixelSize(picture->size()));
    // Hard edges: every text pixel has the one colour, as a camera's character generator draws it.
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor(OnScreenTextColor()));
    for (const OsdLine& line : osd.lines) {
        if (line.text.empty()) {
            continue;
        }
        const QPoint at = OnScreenTextOrigin(osd, line, picture->size());
        if (at.x() < 0 || at.y() < 0 || at.x() >= picture->width() || at.y() >= picture->height()) {
            continue;
        }
        const QString text = QString::fromLocal8Bit(line.text.c_str());
        p.drawText(QRect(at, QPoint(picture->width() - 1, picture->height() - 1)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
}

QImage RenderCameraPicture(const QString& cameraName, const VideoMode& format, int64_t runningMs,
                           uint32_t frameIndex, const PictureSettings& settings, const QSize& size)
{
    if (settings.isDefault()) {
        return RenderTestPattern(cameraName, format, runningMs, frameIndex, size);
    }
    const QSize target = size.isEmpty() ? QSize(format.width, format.height) : size;
    if (target.width() <= 0 || target.height() <= 0 || target.width() > 8192 || target.height() > 8192) {
        return QImage();
    }
    // The stream thread's pictures of the previous frame, when nobody holds them any more.
    thread_local QImage t_scene;
    thread_local QImage t_spare;
    thread_local QImage t_spare2;
    thread_local QImage t_out;
    QImage& out = Reusable(t_out, target);
    if (settings.geometryNeutral()) {
        if (!RenderTestPatternInto(&out, cameraName, format, runningMs, frameIndex, target)) {
            return QImage();
        }
    } else {
        // A quarter turn shows the scene drawn upright at the swapped size, so the frame stays full.
        const bool quarter =
            settings.rotation == RotateClockwise || settings.rotation == RotateCounterClockwise;
        if (!RenderTestPatternInto(&t_scene, cameraName, format, runningMs, frameIndex,
                                   quarter ? target.transposed() : target)) {
            return QImage();
        }
        Geometry(t_scene, settings, t_spare, t_spare2, out);
    }
    ApplyColourSettings(&out, settings);
    DrawOnScreenText(&out, settings.osd);
    return out;
}

} // namespace usbsim
