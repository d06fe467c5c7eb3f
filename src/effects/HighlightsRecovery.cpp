/*
 * Compresses bright tones by scaling the three linear components of a pixel with one gain looked
 * up by its luminance. The gain table is filled once from the lightness curve when the operation
 * is built. The row and image forms wrap that same operation, and an empty operation stands for no
 * change.
 */
#include "effects/HighlightsRecovery.h"

#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace HighlightsRecovery {

double lightness(double L, float highlights)
{
    const double t = (double(kMaximum) - std::clamp(double(highlights), 0.0, 100.0)) / 100.0;
    if (L <= 0.5)
        return L;
    // u runs from 0 at mid grey to 1 at white. For L = 0.75 and highlights 0, u = 0.5 and t = 1,
    // giving 0.5 + 0.5 x (0.5 - 0.125) = 0.6875.
    const double u = (L - 0.5) / 0.5;
    return 0.5 + 0.5 * (u - 0.5 * t * u * u);
}

LinearPixel::Operation highlightsRecoveryLinear(float highlights)
{
    if (highlights >= kNeutral || std::isnan(highlights))
        return {};
    // Gain of the three components for each linear luminance, in steps of 1 / 16384.
    auto gain = std::make_shared<std::vector<float>>(size_t(LinearLight::kOne) + 2, 1.0f);
    // Starting at 1 avoids dividing by a zero luminance; entry 0 and the entries up to mid grey
    // keep their initial gain of 1.
    for (int i = 1; i <= LinearLight::kOne; ++i) {
        const double Y = double(i) / LinearLight::kOne;
        const double L = LinearLight::toEncoded(Y);
        if (L > 0.5)
            (*gain)[size_t(i)] = float(LinearLight::toLinear(lightness(L, highlights)) / Y);
    }
    (*gain)[size_t(LinearLight::kOne) + 1] = (*gain)[size_t(LinearLight::kOne)];
    // Copies of the operation share one table through the shared pointer.
    return [gain](LinearPixel::Row &row) {
        const float *g = gain->data();
        for (int i = 0; i < row.n; ++i) {
            const float Y = LinearPixel::kRed * row.r[size_t(i)] +
                            LinearPixel::kGreen * row.g[size_t(i)] +
                            LinearPixel::kBlue * row.b[size_t(i)];
            // The index must stay within 0..kOne: a luminance of 1.3 left by an earlier step takes
            // white's gain, and NaN goes to entry 0.
            const float clipped = Y > 0.0f ? (Y < 1.0f ? Y : 1.0f) : 0.0f;
            const float f = g[int(clipped * float(LinearLight::kOne) + 0.5f)];
            row.r[size_t(i)] *= f;
            row.g[size_t(i)] *= f;
            row.b[size_t(i)] *= f;
        }
    };
}

PixelRows::RowOperation highlightsRecoveryRows(float highlights)
{
    return LinearPixel::rows({highlightsRecoveryLinear(highlights)});
}

QImage highlightsRecovery(const QImage &image, float highlights, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, highlightsRecoveryRows(highlights), maxThreads);
}

} // namespace HighlightsRecovery
