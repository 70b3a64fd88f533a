/*
 * Turns a port's effect settings into in-place pixel edits on one 32-bit frame. ApplyEffects is
 * the entry point. With beauty enabled it runs the skin passes, then brightens and warps fixed
 * ellipses placed where a face centred in the picture is taken to be. It then applies the colour
 * filter, followed by lip and cheek tints when makeup is enabled. Each pass rewrites QRgb words
 * through eachPixel and returns early at level or strength 0. Passes that read neighbouring pixels
 * work from a blurred image or a copy, so earlier writes never feed later reads; positions are
 * fractions of the frame's width and height.
 */
#include "ReelctlEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace reelctl {

namespace {

int clamp255(int v)
{
    return std::max(0, std::min(255, v));
}

int level01(int level)
{
    return std::max(0, std::min(100, level));
}

// A 3 x 3 box blur of the frame.
QImage boxBlur(const QImage& frame)
{
    // The result has the frame's size and format, with alpha forced opaque by qRgb.
    QImage out(frame.size(), frame.format());
    const int w = frame.width();
    const int h = frame.height();
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h) {
                    continue;
                }
                const auto* src = reinterpret_cast<const QRgb*>(frame.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= w) {
                        continue;
                    }
                    r += qRed(src[xx]);
                    g += qGreen(src[xx]);
                    b += qBlue(src[xx]);
                    ++n;
                }
            }
            // Edge pixels average only the neighbours inside the frame: a corner divides by 4, an
            // edge by 6, the interior by 9; n is never zero because the centre pixel always
            // counts.
            dst[x] = qRgb(r / n, g / n, b / n);
        }
    }
    return out;
}

template <typename F> void eachPixel(QImage& frame, F f)
{
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            // The callback gets the pixel and its coordinates, and its return value replaces the
            // pixel.
            line[x] = f(line[x], x, y);
        }
    }
}

// 0 outside the ellipse, 1 at its centre, falling off smoothly.
double ellipseWeight(const QImage& frame, int x, int y, double cx, double cy, double rx, double ry)
{
    // Pixel centres become fractions of the frame, measured against the ellipse scaled by its
    // radii: at the centre d is 0 and the weight 1; halfway to the edge along rx, d is 0.25 and
    // the weight 0.75. A zero or negative radius gives d = 2, so the weight is 0 everywhere.
    const double dx = (x + 0.5) / frame.width() - cx;
    const double dy = (y + 0.5) / frame.height() - cy;
    const double d = (rx > 0 && ry > 0) ? (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) : 2.0;
    return d >= 1.0 ? 0.0 : 1.0 - d;
}

} // namespace

void SmoothSkin(QImage& frame, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    const QImage blurred = boxBlur(frame);
    eachPixel(frame, [&](QRgb p, int x, int y) {
        const QRgb q = reinterpret_cast<const QRgb*>(blurred.constScanLine(y))[x];
        // Original and blurred are mixed by level percent: level 50 with red 100 and blurred red
        // 200 gives 150.
        return qRgb((qRed(p) * (100 - l) + qRed(q) * l) / 100, (qGreen(p) * (100 - l) + qGreen(q) * l) / 100,
                    (qBlue(p) * (100 - l) + qBlue(q) * l) / 100);
    });
}

void Whiten(QImage& frame, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    eachPixel(frame, [l](QRgb p, int, int) {
        // Each channel moves toward 255 by at most half its distance: level 100 takes red 55 to
        // 155, level 50 to 105.
        return qRgb(qRed(p) + (255 - qRed(p)) * l / 200, qGreen(p) + (255 - qGreen(p)) * l / 200,
                    qBlue(p) + (255 - qBlue(p)) * l / 200);
    });
}

void Redden(QImage& frame, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    eachPixel(frame, [l](QRgb p, int, int) {
        // At level 100, red rises by 40 and blue falls by 10, each clamped to 0..255.
        return qRgb(clamp255(qRed(p) + l * 40 / 100), qGreen(p), clamp255(qBlue(p) - l * 10 / 100));
    });
}

void Sharpen(QImage& frame, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    const QImage blurred = boxBlur(frame);
    eachPixel(frame, [&](QRgb p, int x, int y) {
        const QRgb q = reinterpret_cast<const QRgb*>(blurred.constScanLine(y))[x];
        // Unsharp mask: the difference from the blurred pixel is added back scaled by level/50, so
        // level 50 adds it once and level 100 twice.
        return qRgb(clamp255(qRed(p) + (qRed(p) - qRed(q)) * l / 50),
                    clamp255(qGreen(p) + (qGreen(p) - qGreen(q)) * l / 50),
                    clamp255(qBlue(p) + (qBlue(p) - qBlue(q)) * l / 50));
    });
}

void BrightenArea(QImage& frame, double cx, double cy, double rx, double ry, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    eachPixel(frame, [&](QRgb p, int x, int y) {
        // Blends toward white, reaching 0.6 at the ellipse centre at level 100.
        const double w = ellipseWeight(frame, x, y, cx, cy, rx, ry) * l / 100.0 * 0.6;
        if (w <= 0) {
            return p;
        }
        return qRgb(qRed(p) + int((255 - qRed(p)) * w), qGreen(p) + int((255 - qGreen(p)) * w),
                    qBlue(p) + int((255 - qBlue(p)) * w));
    });
}

void WarpArea(QImage& frame, double cx, double cy, double rx, double ry, double strength)
{
    if (strength == 0.0) {
        return;
    }
    // Samples come from an untouched copy, so pixels already warped are never sampled again.
    const QImage source = frame.copy();
    const int w = frame.width();
    const int h = frame.height();
    eachPixel(frame, [&](QRgb p, int x, int y) {
        const double weight = ellipseWeight(frame, x, y, cx, cy, rx, ry);
        if (weight <= 0) {
            return p;
        }
        // Sample closer to the centre: the middle of the area grows.
        const double scale = 1.0 - std::max(-0.9, std::min(0.9, strength)) * weight;
        // Strength is clamped to ±0.9 and weight is at most 1, so scale stays within 0.1..1.9.
        // Strength 0.4 at weight 1 gives scale 0.6: a pixel 100 pixels right of centre shows the
        // one 60 pixels right. A negative strength samples further out and shrinks the area.
        const double px = cx * w + ((x + 0.5) - cx * w) * scale;
        const double py = cy * h + ((y + 0.5) - cy * h) * scale;
        // Sample positions are truncated to whole pixels and held inside the frame.
        const int sx = std::max(0, std::min(w - 1, int(px)));
        const int sy = std::max(0, std::min(h - 1, int(py)));
        return reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
    });
}

void ApplyFilter(QImage& frame, int filterId, int variant, int level)
{
    const int l = level01(level);
    if (filterId <= 0 || l == 0) {
        return;
    }
    // One colour table per channel: a tint and a contrast that the filter id and variant choose.
    // -60..60, cool to warm; never neutral, so every filter shows.
    int warm = (((filterId * 37 + variant * 11) % 61) - 30) * 2;
    // Values within 30 of neutral are pushed out by 30, keeping their sign: filter 1 with variant
    // 0 gives 37 % 61 = 37, minus 30 is 7, doubled is 14, pushed to 44.
    if (std::abs(warm) < 30) {
        warm = warm < 0 ? -30 - warm : 30 + warm;
    }
    // Contrast rises in 0.08 steps with (id + variant) mod 5; filter 1 with variant 0 gives 1.08.
    const double contrast = 1.0 + ((filterId + variant) % 5) * 0.08;
    std::array<uint8_t, 256> red{}, green{}, blue{};
    for (int v = 0; v < 256; ++v) {
        // Contrast stretches around 128, then red gains warm, green a third of it, and blue loses
        // it: at contrast 1.08 and warm 44, value 200 becomes 205 and maps to red 249, green 219,
        // blue 161.
        const int c = clamp255(int((v - 128) * contrast + 128));
        red[v] = uint8_t(clamp255(c + warm));
        green[v] = uint8_t(clamp255(c + warm / 3));
        blue[v] = uint8_t(clamp255(c - warm));
    }
    eachPixel(frame, [&](QRgb p, int, int) {
        return qRgb((qRed(p) * (100 - l) + red[qRed(p)] * l) / 100,
                    (qGreen(p) * (100 - l) + green[qGreen(p)] * l) / 100,
                    (qBlue(p) * (100 - l) + blue[qBlue(p)] * l) / 100);
    });
}

void TintArea(QImage& frame, double cx, double cy, double rx, double ry, QRgb colour, int level)
{
    const int l = level01(level);
    if (l == 0) {
        return;
    }
    eachPixel(frame, [&](QRgb p, int x, int y) {
        // Blends toward the tint colour, at most halfway at the ellipse centre at level 100.
        const double w = ellipseWeight(frame, x, y, cx, cy, rx, ry) * l / 100.0 * 0.5;
        if (w <= 0) {
            return p;
        }
        return qRgb(qRed(p) + int((qRed(colour) - qRed(p)) * w),
                    qGreen(p) + int((qGreen(colour) - qGreen(p)) * w),
                    qBlue(p) + int((qBlue(colour) - qBlue(p)) * w));
    });
}

void ApplyEffects(const PortEffects& e, QImage& frame)
{
    if (e.beautyEnabled) {
        // The face is taken to fill the middle of the picture.
        const FuBeautyParam& b = e.beauty;
        // This switch gates smoothing only; the other skin levels apply regardless of it.
        if (b.iBuffEnable != 0) {
            SmoothSkin(frame, b.iBuff);
        }
        Whiten(frame, b.iWhiten);
        Redden(frame, b.iRed);
        Sharpen(frame, b.iSharpen);
        BrightenArea(frame, 0.5, 0.42, 0.22, 0.06, b.iEyeBright);
        BrightenArea(frame, 0.5, 0.70, 0.08, 0.03, b.iToothWhiten);
        // Pouch and nasolabial levels count at half strength.
        BrightenArea(frame, 0.5, 0.48, 0.20, 0.04, b.iRemovePouch / 2);
        BrightenArea(frame, 0.5, 0.62, 0.16, 0.06, b.iRemoveNasolabial / 2);

        const FuShapeParam& s = e.shape;
        const double intensity = s.iIntensity / 100.0;
        // Eyes grow; cheeks and jaw draw in (a negative magnification pulls the sides inwards).
        // Levels are whole steps: the eye circle counts in halves, rounded down.
        WarpArea(frame, 0.5, 0.42, 0.25, 0.10,
                 intensity * (s.iBigEye + s.iEyeCircle / 2) / 250.0); // NOLINT(bugprone-integer-division)
        // All five cheek and jaw levels at 100 sum to 500, so at intensity 100 the strength is
        // -500/1250 = -0.4; full eye levels give (100 + 50)/250 = 0.6.
        const int cheeks = s.iCheekThin + s.iCheekV + s.iCheekNarrow + s.iCheekBones + s.iLowerJaw;
        WarpArea(frame, 0.5, 0.62, 0.35, 0.25, -intensity * cheeks / 1250.0);
        WarpArea(frame, 0.5, 0.55, 0.06, 0.10, -intensity * (s.iNose + s.iLongNose) / 500.0);
        WarpArea(frame, 0.5, 0.70, 0.12, 0.05, intensity * (s.iMouth + s.iSmile) / 500.0);
    }
    // Runs whether or not beauty is enabled; ApplyFilter itself skips filter id 0 and level 0.
    ApplyFilter(frame, e.filter.iFilterId, e.filter.iVariant, e.filter.iLevel);
    if (e.makeupEnabled && e.makeupId > 0) {
        static const QRgb kLips[] = {qRgb(200, 40, 60), qRgb(220, 80, 110), qRgb(160, 30, 50),
                                     qRgb(230, 110, 90)};
        // The lip colour index is makeupId mod 4, so id 4 wraps to the first entry; the two cheek
        // tints use half the makeup level.
        TintArea(frame, 0.5, 0.70, 0.10, 0.04, kLips[e.makeupId % 4], e.makeupLevel);
        TintArea(frame, 0.35, 0.58, 0.08, 0.05, qRgb(240, 140, 150), e.makeupLevel / 2);
        TintArea(frame, 0.65, 0.58, 0.08, 0.05, qRgb(240, 140, 150), e.makeupLevel / 2);
    }
}

} // namespace reelctl
