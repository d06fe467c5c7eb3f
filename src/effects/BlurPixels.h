#pragma once

#include "effects/LinearLight.h"

#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cstdint>

// How the averaging blurs (disc, motion) read and write pixels. They average integer linear
// light: opaque pixels as three components, translucent ones premultiplied with their alpha.
// The weighted forms multiply every value by a weight (the painted mask's green component)
// and carry the weight as one more value, so that the average becomes
// sum(value x weight) / sum(weight): only weighted pixels contribute.
namespace BlurPixels {

// Whether every pixel of a 32-bit image is fully opaque (then three values a pixel suffice).
inline bool isOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

enum class Mode
{
    Opaque,
    Alpha,
    WeightedOpaque,
    WeightedAlpha
};

template <Mode M> struct Pixels
{
    static constexpr bool kWeighted = M == Mode::WeightedOpaque || M == Mode::WeightedAlpha;
    static constexpr bool kAlpha = M == Mode::Alpha || M == Mode::WeightedAlpha;
    // Values of one pixel: colour, then alpha (if any), then the weight (if any).
    static constexpr int C = 3 + (kAlpha ? 1 : 0) + (kWeighted ? 1 : 0);

    // px is a premultiplied ARGB32 value; weight 0..255 (ignored unless weighted). Values
    // stay within 0..kOne, so differences of two fit 16 bits. `table` is
    // LinearLight::decodeTable(), which a loop fetches once.
    static inline void linearise(QRgb px, int weight, uint16_t *out,
                                 const uint16_t *table = LinearLight::decodeTable())
    {
        const int a = kAlpha ? qAlpha(px) : 255;
        const uint16_t *row = table + a * 256;
        const int values[4] = {row[qRed(px)], row[qGreen(px)], row[qBlue(px)], a * 64};
        constexpr int n = kAlpha ? 4 : 3;
        for (int k = 0; k < n; ++k)
            out[k] = kWeighted ? uint16_t((values[k] * weight + 127) / 255) : uint16_t(values[k]);
        if constexpr (kWeighted)
            out[n] = uint16_t(weight * 64);
    }

    // sums hold the totals of C values (32 or 64 bits); inverseCount is 1 / (total weight of
    // the kernel). Weighted totals with no weight at all give transparent black (nothing painted
    // within reach, so no blend ever shows the pixel).
    template <class Sum> static inline QRgb store(const Sum *s, double inverseCount)
    {
        const uint8_t *encode = LinearLight::encodeTable();
        auto encoded = [encode](double linear) {
            return int(encode[std::min(LinearLight::kOne, int(linear + 0.5))]);
        };
        if constexpr (M == Mode::Opaque) {
            return qRgb(encode[int(double(s[0]) * inverseCount + 0.5)],
                        encode[int(double(s[1]) * inverseCount + 0.5)],
                        encode[int(double(s[2]) * inverseCount + 0.5)]);
        } else if constexpr (M == Mode::WeightedOpaque) {
            if (s[3] <= 0)
                return qRgb(0, 0, 0);
            const double scale = 255.0 * 64.0 / double(s[3]);
            return qRgb(encoded(double(s[0]) * scale), encoded(double(s[1]) * scale),
                        encoded(double(s[2]) * scale));
        } else {
            // alpha in 0..255 and the factor from premultiplied sums to straight linear.
            double alpha = 0.0;
            double unpremultiply = 0.0;
            if constexpr (M == Mode::Alpha) {
                alpha = double(s[3]) * inverseCount / 64.0;
                unpremultiply = alpha > 0.0 ? inverseCount * 255.0 / alpha : 0.0;
            } else {
                if (s[4] <= 0)
                    return 0;
                alpha = 255.0 * double(s[3]) / double(s[4]);
                unpremultiply = alpha > 0.0 ? 255.0 * 64.0 / double(s[4]) * 255.0 / alpha : 0.0;
            }
            const int a8 = int(alpha + 0.5);
            if (a8 <= 0)
                return 0;
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = (encoded(double(s[k]) * unpremultiply) * a8 + 127) / 255;
            return qRgba(c[0], c[1], c[2], a8);
        }
    }
};

} // namespace BlurPixels
