/*
 * Changes chroma in linear light by a factor that depends on each pixel: the paler the colour, the
 * stronger the change. The slider value becomes one signed strength for the whole image, and the
 * row loop turns it into a factor per pixel. Image and row calls both build on the linear step,
 * whose empty result means no change.
 */
#include "effects/VibranceAdjust.h"

#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"
#include "effects/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace VibranceAdjust {

namespace {

BV_VECTOR_CLONES void moveByPaleness(float *__restrict r, float *__restrict g, float *__restrict b,
                                     int n, float k)
{
    for (int i = 0; i < n; ++i) {
        // With components 0.4, 0.3 and 0.2, low / high is 0.5, so k = 1 gives a factor of 1.5 and
        // k = -1 gives 0.5. Testing high first avoids dividing by zero on black.
        const float high = std::max(r[i], std::max(g[i], b[i]));
        const float low = std::min(r[i], std::min(g[i], b[i]));
        // 1 - S = low / high; black stays black.
        const float factor = high > 0.0f ? 1.0f + k * (low / high) : 1.0f;
        const float Y =
            LinearPixel::kRed * r[i] + LinearPixel::kGreen * g[i] + LinearPixel::kBlue * b[i];
        const float t = LinearPixel::withinGamut(factor, Y, r[i], g[i], b[i]);
        r[i] = Y + t * (r[i] - Y);
        g[i] = Y + t * (g[i] - Y);
        b[i] = Y + t * (b[i] - Y);
    }
}

} // namespace

LinearPixel::Operation vibranceAdjustLinear(float vividness)
{
    // NaN would survive the clamp below and reach every pixel, so it counts as neutral.
    if (vividness == kNeutral || std::isnan(vividness))
        return {};
    // Maps 0 to -1, 75 to 0.5 and 100 to 1.
    const float k =
        float((std::clamp(double(vividness), 0.0, double(kMaximum)) - kNeutral) / kNeutral);
    return [k](LinearPixel::Row &row) {
        moveByPaleness(row.r.data(), row.g.data(), row.b.data(), row.n, k);
    };
}

PixelRows::RowOperation vibranceAdjustRows(float vividness)
{
    return LinearPixel::rows({vibranceAdjustLinear(vividness)});
}

QImage vibranceAdjust(const QImage &image, float vividness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, vibranceAdjustRows(vividness), maxThreads);
}

} // namespace VibranceAdjust
