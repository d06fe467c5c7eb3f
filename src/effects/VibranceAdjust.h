#pragma once

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <QImage>

// Vividness (vibrance), 0 to 100, neutral 50: like saturation, but weighted by how little
// colour the pixel has. In linear light, with S = (max - min) / max of the components and
// k = (v - 50) / 50,
//   c' = Y + (1 + k (1 - S)) (c - Y),
// so at 100 a nearly grey colour gets twice its chroma while a fully saturated one keeps
// its own; below 50 pale colours fade toward grey first. Y (Rec. 709 luminance) is kept,
// and a colour is moved only as far as the gamut allows (hue kept). Values outside the range
// are clamped; alpha is kept.
namespace VibranceAdjust {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 50.0f;

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage vibranceAdjust(const QImage &image, float vividness, int maxThreads = 0);

// The same on rows, for a chain of colour operations in one pass; empty at the neutral value.
PixelRows::RowOperation vibranceAdjustRows(float vividness);
// Its step in a chain of linear-light operations (rounded once for the whole chain).
LinearPixel::Operation vibranceAdjustLinear(float vividness);

} // namespace VibranceAdjust
