/*
 * Converts between sRGB-encoded and linear values, with exact functions for building tables and
 * two tables for per-pixel work. Each table is built from those functions on first use and then
 * kept, so the returned pointers stay valid.
 */
#include "effects/LinearLight.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace LinearLight {

double toLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double toEncoded(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

const uint16_t *decodeTable()
{
    static const std::vector<uint16_t> table = [] {
        // The row for alpha 0 stays zero, which also keeps the division below away from zero.
        std::vector<uint16_t> t(256 * 256, 0);
        for (int alpha = 1; alpha < 256; ++alpha) {
            for (int value = 0; value < 256; ++value) {
                // Value 200 under alpha 100 is read as 100, so straight is 1 and the entry is 100
                // / 255 x 16384, rounded to 6425.
                const double straight = double(std::min(value, alpha)) / alpha;
                const double linear = toLinear(straight) * alpha / 255.0;
                t[alpha * 256 + value] = uint16_t(std::lround(linear * kOne));
            }
        }
        return t;
    }();
    return table.data();
}

const uint8_t *encodeTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(kOne + 1);
        for (int i = 0; i <= kOne; ++i)
            t[i] = uint8_t(std::lround(std::clamp(toEncoded(double(i) / kOne), 0.0, 1.0) * 255.0));
        return t;
    }();
    return table.data();
}

} // namespace LinearLight
