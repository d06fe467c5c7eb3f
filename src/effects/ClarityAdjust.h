#pragma once

#include "effects/PixelRows.h"

#include <QImage>

// Clarity, 0 to 100, neutral 0: local contrast over a large radius without halos. The luma
// L (Rec. 709, stored values, 0..1) is split into a base and its detail by an edge-keeping
// smoothing, the guided filter of L by itself with window radius width / 40 and
// eps = 0.001 (box windows, so any radius costs the same; on a grid of about 700 cells across,
// its coefficients read back bilinearly); the detail is raised and added
// to every component:
//   c' = c + 255 k (L - base),  k = c / 100,
// clipped. Where the window spans a strong edge the base follows the edge, so the detail,
// and with it any overshoot, stays near zero: no bright or dark rims. Values outside the
// range are clamped; alpha is kept.
namespace ClarityAdjust {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;
constexpr double kEpsilon = 0.001;

// Window radius in pixels, and how many pixels a side one cell of the guided filter's grid
// covers (about 700 cells across: the coefficients are smooth over the window, so they are
// computed on that grid and read back bilinearly).
double radiusFor(int width);
int cellFor(int width);

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage clarityAdjust(const QImage &image, float clarity, int maxThreads = 0);

// The same as an operation on the rows of that very image (its planes computed now), to be
// applied in place; empty at the neutral value.
PixelRows::RowOperation clarityRows(const QImage &image, float clarity, int maxThreads = 0);

} // namespace ClarityAdjust
