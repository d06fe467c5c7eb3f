#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// The painted mask as the blend reads it, held as one grey channel (Grayscale8) instead of 32-bit
// colour: its green component at the photo's size, with exactly the values the whole-image
// composition reads from the mask scaled in RGB32 with Qt's smooth scaling. A mask painted at
// the editor's fitted size is enlarged here on every core, one channel only.
namespace MaskPlane {

// The green component of an RGB32 (or ARGB32, as stored) image as one grey channel.
QImage greenOf(const QImage &rgb32);

// Whether `mask` can be held as one channel with no value changed: an opaque mask (the flattened
// canvas, a mask file flattened onto black) can; one with alpha cannot.
bool representable(const QImage &mask);

// The green component of `mask` scaled to `size` as QImage::scaled(size, IgnoreAspectRatio,
// SmoothTransformation) scales its RGB32 form. Null for a mask with alpha, an empty mask or size.
QImage scaledGreen(const QImage &mask, QSize size, int maxThreads = 0);
// The part `region` of that plane (clipped to `size`), made without the rest: the same values.
QImage scaledGreen(const QImage &mask, QSize size, const QRect &region, int maxThreads = 0);

} // namespace MaskPlane
