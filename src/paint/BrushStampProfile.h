#pragma once

#include <QImage>

// The brush stamps the canvas paints with, one per hardness percent.
//
// Profile: a white disc (RGB 255, 255, 255) whose coverage is in the alpha channel. With r the
// distance from the stamp's centre divided by half the stamp's width (0 at the centre, 1 at
// the rim of the inscribed circle) and h the hardness in 0..1:
//
//     coverage(r) = 1                               for r <= h
//                 = 1 - smoothstep((r - h) / (1 - h)) for h < r < 1
//                 = 0                               for r >= 1
//
// with smoothstep(t) = t * t * (3 - 2t). Hardness 1 is a crisp disc filling the stamp,
// hardness 0 falls off smoothly from the centre to the rim. Each pixel is the mean over a
// 4 x 4 grid of sample points, which also smooths the crisp edge over about one pixel.
namespace BrushStampProfile {

// Square, large enough to stay smooth when drawn at a 255-pixel point size.
inline constexpr int kStampSize = 256;

float coverage(float r, float hardness);
// Non-premultiplied ARGB32: white with the coverage as alpha.
QImage stampImage(float hardness, int size = kStampSize);

} // namespace BrushStampProfile
