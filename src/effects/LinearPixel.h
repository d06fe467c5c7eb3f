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

// The transfer tables, looked up once per row rather than once per pixel.
class Tables
{
public:
    Tables()
        : m_decode(LinearLight::decodeTable() + 255 * 256), m_encode(LinearLight::encodeTable())
    {
    }

    Rgb decode(QRgb straight) const
    {
        return {m_decode[qRed(straight)], m_decode[qGreen(straight)], m_decode[qBlue(straight)]};
    }

    // Components are clipped to [0, kOne].
    QRgb encode(Rgb c, int alpha) const
    {
        auto clip = [](int v) { return std::clamp(v, 0, LinearLight::kOne); };
        return qRgba(m_encode[clip(c.r)], m_encode[clip(c.g)], m_encode[clip(c.b)], alpha);
    }

private:
    const uint16_t *m_decode;
    const uint8_t *m_encode;
};

// Rec. 709 luminance, weights 0.2126, 0.7152, 0.0722 in 16-bit fixed point.
inline int luminance(Rgb c)
{
    return int((13933 * int64_t(c.r) + 46871 * int64_t(c.g) + 4732 * int64_t(c.b) + 32768) >> 16);
}

} // namespace LinearPixel
