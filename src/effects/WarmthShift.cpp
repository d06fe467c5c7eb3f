#include "effects/WarmthShift.h"

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace WarmthShift {

PixelRows::RowOperation warmthShiftRows(float warmth)
{
    if (warmth == kNeutral || std::isnan(warmth))
        return {};
    const double t = std::clamp(double(warmth), double(kMinimum), double(kMaximum)) / 100.0;
    const auto gr = float(std::exp(0.4 * t));
    const auto gg = float(std::exp(0.1 * t));
    const auto gb = float(std::exp(-0.4 * t));
    // The shifted pixel's luminance per unit of each component.
    const float wr = 0.2126f * gr;
    const float wg = 0.7152f * gg;
    const float wb = 0.0722f * gb;
    return [=](QRgb *row, int begin, int end, int) {
        const LinearPixel::Tables tables;
        for (int x = begin; x < end; ++x) {
            const LinearPixel::Rgb c = tables.decode(row[x]);
            const int Y = LinearPixel::luminance(c);
            const float shifted = wr * float(c.r) + wg * float(c.g) + wb * float(c.b);
            if (Y == 0 || !(shifted > 0.0f))
                continue;
            // Back to the pixel's own luminance.
            const float scale = float(Y) / shifted;
            auto back = [scale](float v) { return int(v * scale + 0.5f); };
            row[x] =
                tables.encode({back(float(c.r) * gr), back(float(c.g) * gg), back(float(c.b) * gb)},
                              qAlpha(row[x]));
        }
    };
}

QImage warmthShift(const QImage &image, float warmth, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, warmthShiftRows(warmth), maxThreads);
}

} // namespace WarmthShift
