#pragma once

#include <QImage>

// Exposure: every colour component is multiplied by 2^ev in linear light (decoded from sRGB,
// scaled, clipped to white, encoded back); alpha is kept. The receiver's size; RGB32 for an
// image without alpha, else ARGB32 premultiplied; empty for an empty image.
namespace ExposureAdjust {

QImage exposureAdjust(const QImage &image, float ev, int maxThreads = 0);

} // namespace ExposureAdjust
