/*
 * Supplies the row loops for detail filters that work on lightness: one reads luma as floats, the
 * other adds a level change back to the pixels. A third function brings an image into the format
 * the filters expect.
 */
#include "effects/LumaPlane.h"

#include "effects/VectorClones.h"

#include <algorithm>

namespace LumaPlane {

BV_VECTOR_CLONES void lumaRow(const QRgb *__restrict pixels, int n, float *__restrict out)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t px = pixels[i];
        // The weights add up to 65536, so white sums to 255 x 65536 and the factor below turns
        // that into 1.0.
        const int sum =
            13933 * int((px >> 16) & 0xff) + 46871 * int((px >> 8) & 0xff) + 4732 * int(px & 0xff);
        out[i] = float(sum) * (257.0f / 65536.0f / 65535.0f);
    }
}

BV_VECTOR_CLONES void addLevels(QRgb *__restrict pixels, int n, const float *__restrict levels)
{
    for (int i = 0; i < n; ++i) {
        const float v = levels[i];
        // The cast truncates toward zero, so the half takes the sign of v: 1.5 gives 2 and -1.5
        // gives -2.
        const int d = int(v + (v >= 0.0f ? 0.5f : -0.5f));
        const uint32_t px = pixels[i];
        const int r = std::clamp(int((px >> 16) & 0xff) + d, 0, 255);
        const int g = std::clamp(int((px >> 8) & 0xff) + d, 0, 255);
        const int b = std::clamp(int(px & 0xff) + d, 0, 255);
        pixels[i] = (px & 0xff000000u) | uint32_t(r << 16) | uint32_t(g << 8) | uint32_t(b);
    }
}

QImage pipelineForm(const QImage &image)
{
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage out = image.format() == format ? image : image.convertToFormat(format);
    if (out.devicePixelRatio() != 1.0)
        out.setDevicePixelRatio(1.0);
    return out;
}

} // namespace LumaPlane
