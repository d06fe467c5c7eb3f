/*
 * Turns the vignette amount into a negative exposure value and leaves the per-pixel pull toward
 * the colour to ExposureAdjust. The share and the row operation use the same exposure helper, so
 * they agree on clamping and rounding.
 */
#include "effects/VignetteTint.h"

#include "effects/ExposureAdjust.h"

#include <algorithm>
#include <cmath>

namespace VignetteTint {

namespace {

float clampedAmount(float amount)
{
    return std::clamp(amount, kMinimum, kMaximum);
}

// Formed as the export's darkening forms its exposure value: in single precision.
float exposureValue(float amount)
{
    return clampedAmount(amount) * -10.0f;
}

} // namespace

double ownShare(float amount)
{
    // Amount 0.5 gives exposure -5, which leaves 1/32 of the light.
    return std::exp2(double(exposureValue(amount)));
}

PixelRows::RowOperation vignetteRows(float amount, const QColor &color)
{
    // Negated so that NaN also yields the empty operation.
    if (!(amount > kNeutral))
        return {};
    // An invalid QColor stands for black, the plain darkening.
    return ExposureAdjust::exposureTowardRows(exposureValue(amount),
                                              color.isValid() ? color : QColor(0, 0, 0));
}

QImage vignetteTint(const QImage &image, float amount, const QColor &color, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, vignetteRows(amount, color), maxThreads);
}

} // namespace VignetteTint
