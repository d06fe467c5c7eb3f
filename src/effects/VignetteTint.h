#pragma once

#include "effects/PixelRows.h"

#include <QColor>
#include <QImage>

// Vignette, 0 to 1, neutral 0: pulls every pixel toward a colour, in linear light,
//   c' = f c + (1 - f) colour,  f = 2^(-10 v),
// evenly over the image (the blurred layer it is given is shown only where painted). With
// black this is the darkening by 2^(-10 v) the export has always applied, bit for bit; the
// colour's alpha is not used. Values outside the range are clamped; alpha is kept.
namespace VignetteTint {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 1.0f;
constexpr float kNeutral = 0.0f;

// Share of the pixel's own light that is left at amount v.
double ownShare(float amount);

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage vignetteTint(const QImage &image, float amount, const QColor &color, int maxThreads = 0);
PixelRows::RowOperation vignetteRows(float amount, const QColor &color);

} // namespace VignetteTint
