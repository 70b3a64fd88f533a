#include "usbsim/CameraPicture.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

#include "usbsim/UsbStream.h"

namespace usbsim {

namespace {

// The plane the pages place text in when a record gives none.
constexpr int kDefaultPlaneWidth = 1408;
constexpr int kDefaultPlaneHeight = 1152;

inline int Clamp8(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Zoom, pan and tilt: the part of the scene the camera looks at, scaled back to the scene's size.
QImage Crop(const QImage& scene, const PictureSettings& s)
{
    if (s.zoom <= 1.0) {
        return scene;
    }
    const int w = scene.width();
    const int h = scene.height();
    const int cw = std::max(1, int(std::lround(w / s.zoom)));
    const int ch = std::max(1, int(std::lround(h / s.zoom)));
    const double pan = std::max(-1.0, std::min(1.0, s.panX));
    const double tilt = std::max(-1.0, std::min(1.0, s.tiltY));
    const int x = int(std::lround((w - cw) * (1.0 + pan) / 2.0));
    const int y = int(std::lround((h - ch) * (1.0 - tilt) / 2.0));
    return scene.copy(x, y, cw, ch).scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage Orient(const QImage& picture, const PictureSettings& s)
{
    QImage out = picture;
    if (s.rotation == RotateClockwise || s.rotation == RotateCounterClockwise) {
        out = out.transformed(QTransform().rotate(s.rotation == RotateClockwise ? 90 : -90));
    }
    bool horizontal = s.mirrorHorizontal;
    bool vertical = s.mirrorVertical;
    if (s.rotation == RotateHalfTurn) {
        horizontal = !horizontal;
        vertical = !vertical;
    }
    if (horizontal || vertical) {
        out = out.mirrored(horizontal, vertical);
    }
    return out;
}

// out = c + a * (c - blur), blur the 3x3 box around the pixel; a < 0 softens, -1 is the blur itself.
void Sharpen(QImage* picture, double amount)
{
    const int w = picture->width();
    const int h = picture->height();
    if (w < 3 || h < 3 || amount == 0.0) {
        return;
    }
    const int a256 = int(std::lround(amount * 256.0));
    // Horizontal three-pixel sums of the rows above, at and below the one being written, each made
    // before its row is overwritten.
    std::vector<int> up(size_t(w) * 3);
    std::vector<int> here(size_t(w) * 3);
    std::vector<int> down(size_t(w) * 3);
    auto rowSums = [&](int y, std::vector<int>& out) {
        const QRgb* p = reinterpret_cast<const QRgb*>(picture->constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb l = p[x > 0 ? x - 1 : 0];
            const QRgb c = p[x];
            const QRgb r = p[x < w - 1 ? x + 1 : w - 1];
            out[size_t(x) * 3] = qRed(l) + qRed(c) + qRed(r);
            out[size_t(x) * 3 + 1] = qGreen(l) + qGreen(c) + qGreen(r);
            out[size_t(x) * 3 + 2] = qBlue(l) + qBlue(c) + qBlue(r);
        }
    };
    rowSums(0, here);
    up = here;
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) {
            rowSums(y + 1, down);
        } else {
            down = here;
        }
        QRgb* p = reinterpret_cast<QRgb*>(picture->scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(x) * 3;
            const int c[3] = {qRed(p[x]), qGreen(p[x]), qBlue(p[x])};
            int v[3];
            for (size_t k = 0; k < 3; ++k) {
                const int box = up[i + k] + here[i + k] + down[i + k];
                v[k] = Clamp8(c[k] + (c[k] * 9 - box) * a256 / (9 * 256));
            }
            p[x] = qRgb(v[0], v[1], v[2]);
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
        // Gain, white balance, brightness and contrast act on each channel alone: one table each.
        uint8_t lut[3][256];
        const double channelGain[3] = {s.gain * s.redGain, s.gain, s.gain * s.blueGain};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                const double lit = v * channelGain[c] + s.brightness;
                lut[c][v] = uint8_t(Clamp8(int(std::lround((lit - 128.0) * s.contrast + 128.0))));
            }
        }
        const int sat256 = int(std::lround(s.saturation * 256.0));
        const bool saturate = sat256 != 256;
        for (int y = 0; y < picture->height(); ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(picture->scanLine(y));
            for (int x = 0; x < picture->width(); ++x) {
                int r = lut[0][qRed(p[x])];
                int g = lut[1][qGreen(p[x])];
                int b = lut[2][qBlue(p[x])];
                if (saturate) {
                    const int luma = (77 * r + 150 * g + 29 * b) >> 8;
                    r = Clamp8(luma + (r - luma) * sat256 / 256);
                    g = Clamp8(luma + (g - luma) * sat256 / 256);
                    b = Clamp8(luma + (b - luma) * sat256 / 256);
                }
                p[x] = qRgb(r, g, b);
            }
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
    // A quarter turn shows the scene drawn upright at the swapped size, so the frame stays full.
    const bool quarter = settings.rotation == RotateClockwise || settings.rotation == RotateCounterClockwise;
    const QSize sceneSize = quarter ? target.transposed() : target;
    QImage picture = RenderTestPattern(cameraName, format, runningMs, frameIndex, sceneSize);
    if (picture.isNull()) {
        return picture;
    }
    if (!settings.geometryNeutral()) {
        picture = Orient(Crop(picture, settings), settings);
    }
    ApplyColourSettings(&picture, settings);
    DrawOnScreenText(&picture, settings.osd);
    return picture;
}

} // namespace usbsim
