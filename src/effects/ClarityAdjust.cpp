#include "effects/ClarityAdjust.h"

#include "effects/LumaPlane.h"
#include "effects/ParallelWork.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ClarityAdjust {

double radiusFor(int width)
{
    return width / 40.0;
}

PixelRows::RowOperation clarityRows(const QImage &image, float clarity, int maxThreads)
{
    if (!(clarity > kNeutral) || image.isNull())
        return {};
    const double radius = radiusFor(image.width());

    // The guided filter: a = var / (var + eps), b = mean (1 - a), both averaged over the
    // window again; the planes of the means are reused for a and b.
    auto offset = std::make_shared<PlaneBlur::Plane>(LumaPlane::lumaOf(
        image, [](uint16_t v) { return v; }, maxThreads));
    auto gain = std::make_shared<PlaneBlur::Plane>(LumaPlane::lumaOf(
        image, [](uint16_t v) { return uint16_t((uint32_t(v) * v + 32767) / 65535); }, maxThreads));
    PlaneBlur::Plane &mean = *offset;
    PlaneBlur::Plane &square = *gain;
    PlaneBlur::boxMean(mean, radius, maxThreads);
    PlaneBlur::boxMean(square, radius, maxThreads);
    constexpr int kRows = 32;
    ParallelWork::run((mean.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const size_t begin = size_t(item) * kRows * size_t(mean.width);
            const size_t end = std::min(mean.count(), begin + size_t(kRows) * size_t(mean.width));
            for (size_t i = begin; i < end; ++i) {
                const float m = mean.values[i] / 65535.0f;
                const float variance = std::max(0.0f, square.values[i] / 65535.0f - m * m);
                const float a = variance / (variance + float(kEpsilon));
                square.values[i] = uint16_t(a * 65535.0f + 0.5f);
                mean.values[i] = uint16_t(m * (1.0f - a) * 65535.0f + 0.5f);
            }
        });
    });
    PlaneBlur::boxMean(*gain, radius, maxThreads);
    PlaneBlur::boxMean(*offset, radius, maxThreads);

    const float k = std::min(clarity, kMaximum) / 100.0f;
    return [gain, offset, k](QRgb *row, int width, int y) {
        const uint16_t *a = gain->row(y);
        const uint16_t *b = offset->row(y);
        for (int x = 0; x < width; ++x) {
            const QRgb px = row[x];
            const float L = LumaPlane::luma(px) / 65535.0f;
            const float base = a[x] / 65535.0f * L + b[x] / 65535.0f;
            const float delta = 255.0f * k * (L - base);
            const int d = int(delta + (delta >= 0.0f ? 0.5f : -0.5f));
            if (d == 0)
                continue;
            row[x] = qRgba(std::clamp(qRed(px) + d, 0, 255), std::clamp(qGreen(px) + d, 0, 255),
                           std::clamp(qBlue(px) + d, 0, 255), qAlpha(px));
        }
    };
}

QImage clarityAdjust(const QImage &image, float clarity, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, clarityRows(image, clarity, maxThreads), maxThreads);
}

} // namespace ClarityAdjust
