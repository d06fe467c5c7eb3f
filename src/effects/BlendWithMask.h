#pragma once

#include <QImage>
#include <cstdint>

// Mask blend: per pixel and per premultiplied component,
// result = m * image + (1 - m) * background, with m the mask's stored green component / 255.
// The result has the image's size, aligned at the top-left corner; a background or mask that
// is smaller counts as transparent background / mask 0 where it does not reach. RGB32 when
// neither picture has alpha, else ARGB32 premultiplied; empty when any input is empty.
namespace BlendWithMask {

QImage blendWithMask(const QImage &image, const QImage &background, const QImage &mask,
                     int maxThreads = 0);

// One pixel of it for 0 < m < 255: per byte (m * front + (255 - m) * back) / 255, rounded.
inline uint32_t mixPixel(uint32_t front, uint32_t back, uint32_t m)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t f = (front >> shift) & 0xff;
        const uint32_t b = (back >> shift) & 0xff;
        uint32_t v = m * f + (255 - m) * b + 128;
        v = (v + (v >> 8)) >> 8;
        out |= v << shift;
    }
    return out;
}

} // namespace BlendWithMask
