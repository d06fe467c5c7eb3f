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

// luma / 65535 of n straight pixels.
void lumaRow(const QRgb *pixels, int n, float *out);

// Every component of n straight pixels moved by levels[i] (rounded, clipped to 0..255).
void addLevels(QRgb *pixels, int n, const float *levels);

// The luma plane of an image, of its straight (not premultiplied) colours, each value passed
// through f; filled on every core.
template <class F> PlaneBlur::Plane lumaOf(const QImage &image, F f, int maxThreads = 0);

// The image in the pipeline's form (RGB32, or ARGB32 premultiplied with alpha), one pixel a
// point.
QImage pipelineForm(const QImage &image);

} // namespace LumaPlane

template <class F> PlaneBlur::Plane LumaPlane::lumaOf(const QImage &image, F f, int maxThreads)
{
    const QImage source = pipelineForm(image);
    PlaneBlur::Plane plane = PlaneBlur::Plane::allocate(source.width(), source.height());
    const bool opaque = !source.hasAlphaChannel();
    constexpr int kRows = 32;
    ParallelWork::run((plane.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(plane.height, (item + 1) * kRows);
            for (int y = item * kRows; y < y1; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
                uint16_t *values = plane.row(y);
                for (int x = 0; x < plane.width; ++x)
                    values[x] = f(uint16_t(luma(opaque ? line[x] : qUnpremultiply(line[x]))));
            }
        });
    });
    return plane;
}
