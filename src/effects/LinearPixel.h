#pragma once

#include "effects/LinearLight.h"

#include <QRgb>
#include <algorithm>

// One straight pixel in integer linear light (0..LinearLight::kOne per component), for the
// colour operations that mix components: exact integers, so every thread gets the same bits.
namespace LinearPixel {

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

inline Rgb decode(QRgb straight)
{
    const uint16_t *table = LinearLight::decodeTable() + 255 * 256;
    return {table[qRed(straight)], table[qGreen(straight)], table[qBlue(straight)]};
}

// Components are clipped to [0, kOne].
inline QRgb encode(Rgb c, int alpha)
{
    const uint8_t *table = LinearLight::encodeTable();
    auto clip = [](int v) { return std::clamp(v, 0, LinearLight::kOne); };
    return qRgba(table[clip(c.r)], table[clip(c.g)], table[clip(c.b)], alpha);
}

// Rec. 709 luminance, weights 0.2126, 0.7152, 0.0722 in 16-bit fixed point.
inline int luminance(Rgb c)
{
    return int((13933 * int64_t(c.r) + 46871 * int64_t(c.g) + 4732 * int64_t(c.b) + 32768) >> 16);
}

} // namespace LinearPixel
