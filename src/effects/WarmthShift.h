#pragma once

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <QImage>

// Warmth, -100 to 100, neutral 0: a white-balance shift along the blue-amber axis in linear
// light. With t = w / 100 the components are scaled by
//   gR = e^(0.4 t), gG = e^(0.1 t), gB = e^(-0.4 t)
// (toward amber for t > 0, toward blue for t < 0), then the pixel is scaled back to its own
// Rec. 709 luminance, so only the colour moves. Results are clipped to the gamut. Values
// outside the range are clamped; alpha is kept. Serves the background and in-focus warmth.
namespace WarmthShift {

constexpr float kMinimum = -100.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage warmthShift(const QImage &image, float warmth, int maxThreads = 0);

// The same on rows, for a chain of colour operations in one pass; empty at the neutral value.
PixelRows::RowOperation warmthShiftRows(float warmth);
// Its step in a chain of linear-light operations (rounded once for the whole chain).
LinearPixel::Operation warmthShiftLinear(float warmth);

} // namespace WarmthShift
