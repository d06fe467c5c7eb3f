#include "effects/HighlightsRecovery.h"

#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HighlightsRecovery {

double lightness(double L, float highlights)
{
    const double t = (double(kMaximum) - std::clamp(double(highlights), 0.0, 100.0)) / 100.0;
    if (L <= 0.5)
        return L;
    const double u = (L - 0.5) / 0.5;
    return 0.5 + 0.5 * (u - 0.5 * t * u * u);
}

PixelRows::RowOperation highlightsRecoveryRows(float highlights)
{
    if (highlights >= kNeutral || std::isnan(highlights))
        return {};
    // Gain of the three components (16.16 fixed point) for each linear luminance.
    std::vector<uint32_t> gain(size_t(LinearLight::kOne) + 1, 65536u);
    for (int i = 1; i <= LinearLight::kOne; ++i) {
        const double Y = double(i) / LinearLight::kOne;
        const double L = LinearLight::toEncoded(Y);
        if (L <= 0.5)
            continue;
        const double target = LinearLight::toLinear(lightness(L, highlights));
        gain[size_t(i)] = uint32_t(std::lround(target / Y * 65536.0));
    }
    return [gain](QRgb *row, int begin, int end, int) {
        const LinearPixel::Tables tables;
        for (int x = begin; x < end; ++x) {
            const LinearPixel::Rgb c = tables.decode(row[x]);
            const uint32_t g = gain[size_t(LinearPixel::luminance(c))];
            if (g == 65536u)
                continue;
            row[x] = tables.encode({int((int64_t(c.r) * g + 32768) >> 16),
                                    int((int64_t(c.g) * g + 32768) >> 16),
                                    int((int64_t(c.b) * g + 32768) >> 16)},
                                   qAlpha(row[x]));
        }
    };
}

QImage highlightsRecovery(const QImage &image, float highlights, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, highlightsRecoveryRows(highlights), maxThreads);
}

} // namespace HighlightsRecovery
