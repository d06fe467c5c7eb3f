#pragma once

#include "effects/PixelRows.h"

#include <QImage>

// Contrast, -100 to 100, neutral 0: an S-curve around mid grey applied to each stored
// (sRGB-encoded, so perceptually even) component. For c > 0 the curve is the sigmoid
//   f(x) = 0.5 + 0.5 tanh(g (x - 0.5) / 2) / tanh(g / 4),  g = 8 c / 100,
// which keeps black, mid grey and white and steepens the middle (slope 2.07 at c = 100);
// for c < 0 it is the inverse of the curve for |c|, which flattens the middle, so that
// -c undoes c. Values outside the range are clamped; alpha is kept.
namespace ContrastCurve {

constexpr float kMinimum = -100.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;

// The curve on [0, 1].
double curve(double x, float contrast);

// The image itself at the neutral value (nothing is computed), else RGB32 / ARGB32
// premultiplied. Empty for an empty image.
QImage contrastCurve(const QImage &image, float contrast, int maxThreads = 0);

// The same on rows, for a chain of colour operations in one pass; empty at the neutral value.
PixelRows::RowOperation contrastCurveRows(float contrast);

} // namespace ContrastCurve
