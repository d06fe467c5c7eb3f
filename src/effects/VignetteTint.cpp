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
    return std::exp2(double(exposureValue(amount)));
}

QImage vignetteTint(const QImage &image, float amount, const QColor &color, int maxThreads)
{
    if (!(amount > kNeutral))
        return image;
    return ExposureAdjust::exposureToward(image, exposureValue(amount),
                                          color.isValid() ? color : QColor(0, 0, 0), maxThreads);
}

} // namespace VignetteTint
