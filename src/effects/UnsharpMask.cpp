#include "effects/UnsharpMask.h"

#include "effects/LumaPlane.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace UnsharpMask {

double sigmaFor(int width)
{
    return width / 2000.0;
}

PixelRows::RowOperation unsharpRows(const QImage &image, float sharpness, int maxThreads)
{
    if (!(sharpness > kNeutral) || image.isNull())
        return {};
    auto blurred = std::make_shared<PlaneBlur::Plane>(LumaPlane::lumaOf(
        image, [](uint16_t v) { return v; }, maxThreads));
    PlaneBlur::gaussianBlur(*blurred, sigmaFor(image.width()), maxThreads);
    // 1.5 s / 100 in 16.16 fixed point; a luma step of 257 is one stored level.
    const auto amount = int64_t(std::lround(1.5 * std::min(sharpness, kMaximum) / 100.0 * 65536.0));
    return [blurred, amount](QRgb *row, int begin, int end, int y) {
        const uint16_t *b = blurred->row(y);
        for (int x = begin; x < end; ++x) {
            const QRgb px = row[x];
            const int64_t detail = (int64_t(LumaPlane::luma(px)) - b[x]) * amount;
            // Levels, rounded: detail / 65536 / 257.
            const int delta = int((detail + (detail >= 0 ? 8421376 : -8421376)) / 16842752);
            if (delta == 0)
                continue;
            row[x] =
                qRgba(std::clamp(qRed(px) + delta, 0, 255), std::clamp(qGreen(px) + delta, 0, 255),
                      std::clamp(qBlue(px) + delta, 0, 255), qAlpha(px));
        }
    };
}

QImage unsharpMask(const QImage &image, float sharpness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, unsharpRows(image, sharpness, maxThreads), maxThreads);
}

} // namespace UnsharpMask
