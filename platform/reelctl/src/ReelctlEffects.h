#pragma once
// The picture operations behind the beautification settings: each is cheap, visible and measurable on
// an RGB32 frame. Levels run 0..100; 0 leaves the frame as it was.
#include <QImage>

#include "reelctl/Reelctl.h"

namespace reelctl {

struct PortEffects
{
    bool beautyEnabled = false;
    bool makeupEnabled = false;
    FuBeautyParam beauty{};
    FuShapeParam shape{};
    FuFilterParam filter{};
    int makeupId = 0;
    int makeupLevel = 0;
};

// Applies everything the settings ask for, in the order skin, shape, filter, make-up.
void ApplyEffects(const PortEffects& effects, QImage& frame);

// Single operations, exposed for the tests.
void SmoothSkin(QImage& frame, int level);
void Whiten(QImage& frame, int level);
void Redden(QImage& frame, int level);
void Sharpen(QImage& frame, int level);
// Brightens an ellipse centred at (cx, cy) with radii (rx, ry), all in fractions of the frame.
void BrightenArea(QImage& frame, double cx, double cy, double rx, double ry, int level);
// Magnifies (strength > 0) the centre of an ellipse; a local warp.
void WarpArea(QImage& frame, double cx, double cy, double rx, double ry, double strength);
void ApplyFilter(QImage& frame, int filterId, int variant, int level);
void TintArea(QImage& frame, double cx, double cy, double rx, double ry, QRgb colour, int level);

} // namespace reelctl
