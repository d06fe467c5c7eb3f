#pragma once

#include "effects/PixelRows.h"

#include <QColor>
#include <QImage>

// Exposure: every colour component is multiplied by 2^ev in linear light (decoded from sRGB,
// scaled, clipped to white, encoded back); alpha is kept. The receiver's size; RGB32 for an
// image without alpha, else ARGB32 premultiplied; empty for an empty image.
namespace ExposureAdjust {

QImage exposureAdjust(const QImage &image, float ev, int maxThreads = 0);

// Exposure toward a colour: in linear light every component c becomes
// t + (c − t) × 2^ev, with t that component of `toward` (its alpha is not used), so the
// image moves toward the colour as ev falls; toward black this is exposureAdjust exactly.
QImage exposureToward(const QImage &image, float ev, const QColor &toward, int maxThreads = 0);
PixelRows::RowOperation exposureTowardRows(float ev, const QColor &toward);

// In-focus brightness, -100 to 100, neutral 0: the exposure ev = b / 50, two stops either way.
// The image itself at the neutral value; values outside the range are clamped.
constexpr float kBrightnessMinimum = -100.0f;
constexpr float kBrightnessMaximum = 100.0f;
constexpr float kBrightnessNeutral = 0.0f;
QImage brightnessAdjust(const QImage &image, float brightness, int maxThreads = 0);
PixelRows::RowOperation brightnessRows(float brightness);

} // namespace ExposureAdjust
