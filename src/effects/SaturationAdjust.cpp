/*
 * Scales every component's distance from the pixel's luminance, in linear light. The image call
 * runs the row operation, which wraps the single linear step, so the factor is worked out in one
 * place and an empty operation means nothing changes.
 */
#include "effects/SaturationAdjust.h"

#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"
#include "effects/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace SaturationAdjust {

namespace {

BV_VECTOR_CLONES void moveFromLuminance(float *__restrict r, float *__restrict g,
                                        float *__restrict b, int n, float k)
{
    for (int i = 0; i < n; ++i) {
        const float Y =
            LinearPixel::kRed * r[i] + LinearPixel::kGreen * g[i] + LinearPixel::kBlue * b[i];
        // Y and t are both taken before the writes below, which overwrite the components they
        // depend on.
        const float t = LinearPixel::withinGamut(k, Y, r[i], g[i], b[i]);
        r[i] = Y + t * (r[i] - Y);
        g[i] = Y + t * (g[i] - Y);
        b[i] = Y + t * (b[i] - Y);
    }
}

} // namespace

LinearPixel::Operation saturationAdjustLinear(float saturation)
{
    // NaN passes through std::clamp unchanged, so it is caught here and treated as neutral.
    if (saturation == kNeutral || std::isnan(saturation))
        return {};
    // 75 gives 1.5 and 0 gives 0; 130 is clamped to 100 and gives 2.
    const auto k = float(std::clamp(double(saturation), 0.0, double(kMaximum)) / kNeutral);
    return [k](LinearPixel::Row &row) {
        moveFromLuminance(row.r.data(), row.g.data(), row.b.data(), row.n, k);
    };
}

PixelRows::RowOperation saturationAdjustRows(float saturation)
{
    return LinearPixel::rows({saturationAdjustLinear(saturation)});
}

QImage saturationAdjust(const QImage &image, float saturation, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, saturationAdjustRows(saturation), maxThreads);
}

} // namespace SaturationAdjust
