#pragma once

#include "effects/PixelRows.h"

#include <QImage>

// Sharpness, 0 to 100, neutral 0: an unsharp mask on the luma (Rec. 709, stored values). The
// luma is blurred with a near-Gaussian of sigma = width / 2000 pixels (so the preview and the
// export sharpen the same detail), and every component gets
//   c' = c + a (L - blur(L)),  a = 1.5 s / 100,
// clipped to 0..255. Values outside the range are clamped; alpha is kept.
namespace UnsharpMask {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;

double sigmaFor(int width);

// The image itself at the neutral value, else RGB32 / ARGB32 premultiplied; empty for empty.
QImage unsharpMask(const QImage &image, float sharpness, int maxThreads = 0);

// The same as an operation on the rows of that very image (its planes computed now), to be
// applied in place; empty at the neutral value.
// `pictureWidth` is the width the sigma follows: an image that is a part of a picture gives the
// picture's (0: the image's own).
PixelRows::RowOperation unsharpRows(const QImage &image, float sharpness, int maxThreads = 0,
                                    int pictureWidth = 0);

} // namespace UnsharpMask
