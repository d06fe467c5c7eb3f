/*
 * Builds a contrast curve and applies it to image rows. The formula is evaluated once per byte
 * value into a 256-entry table, which the row operation then looks up for red, green and blue.
 */
#include "effects/ContrastCurve.h"

#include "effects/PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ContrastCurve {

double curve(double x, float contrast)
{
    const double c = std::clamp(double(contrast), double(kMinimum), double(kMaximum));
    // At 0, g and t would both be 0 and the formulas below would divide by zero.
    if (c == 0.0)
        return x;
    const double g = 8.0 * std::abs(c) / 100.0;
    const double t = std::tanh(g / 4.0);
    if (c > 0.0)
        return 0.5 + 0.5 * std::tanh(g * (x - 0.5) / 2.0) / t;
    return 0.5 + 2.0 * std::atanh(std::clamp((2.0 * x - 1.0) * t, -1.0, 1.0)) / g;
}

PixelRows::RowOperation contrastCurveRows(float contrast)
{
    // NaN passes through clamp unchanged, so it is caught here before it can reach lround.
    if (contrast == kNeutral || std::isnan(contrast))
        return {};
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] =
            uint8_t(std::lround(std::clamp(curve(v / 255.0, contrast), 0.0, 1.0) * 255.0));
    // The table is captured by value, so the operation stays usable after this function returns.
    return [table](QRgb *row, int begin, int end, int) {
        for (int x = begin; x < end; ++x) {
            const QRgb px = row[x];
            row[x] = qRgba(table[qRed(px)], table[qGreen(px)], table[qBlue(px)], qAlpha(px));
        }
    };
}

QImage contrastCurve(const QImage &image, float contrast, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, contrastCurveRows(contrast), maxThreads);
}

} // namespace ContrastCurve
