/*
 * Turns one warmth value into three channel gains and applies them to rows of linear-light pixels,
 * giving each pixel back the luminance it had. The gains are worked out once, when the operation
 * is built, and captured by value. The row form wraps the linear operation, and the image form
 * runs the row form over a picture.
 */
#include "effects/WarmthShift.h"

#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"
#include "effects/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace WarmthShift {

namespace {

BV_VECTOR_CLONES void shiftKeepingLuminance(float *__restrict r, float *__restrict g,
                                            float *__restrict b, int n, float gr, float gg,
                                            float gb)
{
    for (int i = 0; i < n; ++i) {
        const float Y =
            LinearPixel::kRed * r[i] + LinearPixel::kGreen * g[i] + LinearPixel::kBlue * b[i];
        const float sr = r[i] * gr;
        const float sg = g[i] * gg;
        const float sb = b[i] * gb;
        // The gains are positive, so non-negative components sum to zero here only for black.
        const float shifted =
            LinearPixel::kRed * sr + LinearPixel::kGreen * sg + LinearPixel::kBlue * sb;
        // Back to the pixel's own luminance; black stays black.
        const float scale = shifted > 0.0f ? Y / shifted : 0.0f;
        r[i] = sr * scale;
        g[i] = sg * scale;
        b[i] = sb * scale;
    }
}

} // namespace

LinearPixel::Operation warmthShiftLinear(float warmth)
{
    // NaN is caught here because std::clamp would let it through and turn the gains into NaN.
    if (warmth == kNeutral || std::isnan(warmth))
        return {};
    const double t = std::clamp(double(warmth), double(kMinimum), double(kMaximum)) / 100.0;
    // A warmth of 50 gives t = 0.5 and gains of about 1.22, 1.05 and 0.82.
    const auto gr = float(std::exp(0.4 * t));
    const auto gg = float(std::exp(0.1 * t));
    const auto gb = float(std::exp(-0.4 * t));
    return [=](LinearPixel::Row &row) {
        shiftKeepingLuminance(row.r.data(), row.g.data(), row.b.data(), row.n, gr, gg, gb);
    };
}

PixelRows::RowOperation warmthShiftRows(float warmth)
{
    return LinearPixel::rows({warmthShiftLinear(warmth)});
}

QImage warmthShift(const QImage &image, float warmth, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, warmthShiftRows(warmth), maxThreads);
}

} // namespace WarmthShift
