#pragma once

#include <QImage>

// Mask blend: per pixel and per premultiplied component,
// result = m * image + (1 - m) * background, with m the mask's stored green component / 255.
// The result has the image's size, aligned at the top-left corner; a background or mask that
// is smaller counts as transparent background / mask 0 where it does not reach. RGB32 when
// neither picture has alpha, else ARGB32 premultiplied; empty when any input is empty.
namespace BlendWithMask {

QImage blendWithMask(const QImage &image, const QImage &background, const QImage &mask,
                     int maxThreads = 0);

} // namespace BlendWithMask
