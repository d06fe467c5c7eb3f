#pragma once

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <QImage>

// Saturation, 0 to 100, neutral 50: in linear light every component moves away from the
// pixel's Rec. 709 luminance Y by the factor k = s / 50,
//   c' = Y + k (c - Y),
// so 0 gives grey, 50 the photo and 100 twice the chroma; where that would leave the gamut,
// k is lowered for that pixel just enough to stay inside it, so hue and Y are kept. Values outside
// the range are clamped; alpha is kept.
namespace SaturationAdjust {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 50.0f;

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage saturationAdjust(const QImage &image, float saturation, int maxThreads = 0);

// The same on rows, for a chain of colour operations in one pass; empty at the neutral value.
PixelRows::RowOperation saturationAdjustRows(float saturation);
// Its step in a chain of linear-light operations (rounded once for the whole chain).
LinearPixel::Operation saturationAdjustLinear(float saturation);

} // namespace SaturationAdjust
