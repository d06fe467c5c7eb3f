#pragma once

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <QImage>

// Highlights, 0 to 100, neutral 100: compresses the bright end. With the strength
// t = (100 - h) / 100, the perceptual lightness L (sRGB encoding of the linear Rec. 709
// luminance Y) above mid grey becomes
//   L' = 0.5 + 0.5 (u - t u² / 2),  u = (L - 0.5) / 0.5,
// smooth at mid grey and still rising at white (white goes to 0.75 at h = 0); the three
// linear components are scaled by Y' / Y, so hue and chroma ratios are kept. Darker pixels
// are untouched. Values outside the range are clamped; alpha is kept.
namespace HighlightsRecovery {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 100.0f;

// The lightness curve on [0, 1].
double lightness(double L, float highlights);

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage highlightsRecovery(const QImage &image, float highlights, int maxThreads = 0);

// The same on rows, for a chain of colour operations in one pass; empty at the neutral value.
PixelRows::RowOperation highlightsRecoveryRows(float highlights);
// Its step in a chain of linear-light operations (rounded once for the whole chain).
LinearPixel::Operation highlightsRecoveryLinear(float highlights);

} // namespace HighlightsRecovery
