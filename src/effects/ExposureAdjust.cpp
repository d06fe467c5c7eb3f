/*
 * Turns an exposure change into three 256-entry lookup tables, one per colour channel, and lets
 * PixelRows apply them to an image. The image functions are thin layers over two builders of row
 * operations. Brightness is first converted to an exposure value and then takes the same route,
 * with black as the target colour.
 */
#include "effects/ExposureAdjust.h"

#include "effects/LinearLight.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ExposureAdjust {

QImage exposureAdjust(const QImage &image, float ev, int maxThreads)
{
    return exposureToward(image, ev, QColor(0, 0, 0), maxThreads);
}

PixelRows::RowOperation exposureTowardRows(float ev, const QColor &toward)
{
    // Straight 8-bit value -> scaled straight value; the scale is the same for every pixel,
    // so each channel needs one table.
    const double scale = std::exp2(double(ev));
    // An invalid colour falls back to black, the target exposureAdjust uses.
    const QColor target = toward.isValid() ? toward.toRgb() : QColor(0, 0, 0);
    const std::array<double, 3> targets{LinearLight::toLinear(target.redF()),
                                        LinearLight::toLinear(target.greenF()),
                                        LinearLight::toLinear(target.blueF())};
    std::array<std::array<uint8_t, 256>, 3> tables{};
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const double t = targets[size_t(c)];
            // With t = 1 and ev = -1, a linear 0.5 becomes 1 - 0.5 x 0.5 = 0.75. With t = 0 and ev
            // = 1, 0.6 would reach 1.2; the clamp keeps the rounded result within a byte.
            const double linear =
                std::clamp(t + (LinearLight::toLinear(v / 255.0) - t) * scale, 0.0, 1.0);
            tables[size_t(c)][size_t(v)] =
                uint8_t(std::lround(LinearLight::toEncoded(linear) * 255.0));
        }
    }
    // The tables are captured by value, so the operation stays usable after this function returns.
    return [tables](QRgb *row, int begin, int end, int) {
        const auto &red = tables[0];
        const auto &green = tables[1];
        const auto &blue = tables[2];
        for (int x = begin; x < end; ++x) {
            const QRgb px = row[x];
            row[x] = qRgba(red[qRed(px)], green[qGreen(px)], blue[qBlue(px)], qAlpha(px));
        }
    };
}

QImage exposureToward(const QImage &image, float ev, const QColor &toward, int maxThreads)
{
    QImage out = PixelRows::mapRows(image, exposureTowardRows(ev, toward), maxThreads);
    out.setDevicePixelRatio(1.0);
    return out;
}

PixelRows::RowOperation brightnessRows(float brightness)
{
    // NaN is caught here because std::clamp would pass it on into the exponent.
    if (brightness == kBrightnessNeutral || std::isnan(brightness))
        return {};
    const float b = std::clamp(brightness, kBrightnessMinimum, kBrightnessMaximum);
    return exposureTowardRows(b / 50.0f, QColor(0, 0, 0));
}

QImage brightnessAdjust(const QImage &image, float brightness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, brightnessRows(brightness), maxThreads);
}

} // namespace ExposureAdjust
