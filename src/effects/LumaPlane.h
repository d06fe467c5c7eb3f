#pragma once

#include "effects/PlaneBlur.h"

#include <QImage>

// Rec. 709 luma of stored (sRGB-encoded) components, 0..65535: the perceptual lightness the
// detail filters (sharpness, clarity) work on, so that they change tone and leave hue alone.
namespace LumaPlane {

inline int luma(QRgb straight)
{
    return int(
        (int64_t(13933 * qRed(straight) + 46871 * qGreen(straight) + 4732 * qBlue(straight)) * 257 +
         32768) >>
        16);
}

// The luma plane of an image in straight form (RGB32 or ARGB32, not premultiplied).
PlaneBlur::Plane lumaOf(const QImage &straight, int maxThreads = 0);

// The image converted to that straight form.
QImage straightForm(const QImage &image);

} // namespace LumaPlane
