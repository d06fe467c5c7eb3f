#include "effects/ClarityAdjust.h"

#include "effects/LumaPlane.h"
#include "effects/ParallelWork.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace ClarityAdjust {

double radiusFor(int width)
{
    return width / 40.0;
}

QImage clarityAdjust(const QImage &image, float clarity, int maxThreads)
{
    if (!(clarity > kNeutral))
        return image;
    if (image.isNull())
        return {};
    const QImage straight = LumaPlane::straightForm(image);
    const double radius = radiusFor(straight.width());

    // The guided filter: a = var / (var + eps), b = mean (1 - a), both averaged over the
    // window again; the planes of the means are reused for a and b.
    const PlaneBlur::Plane luma = LumaPlane::lumaOf(straight, maxThreads);
    PlaneBlur::Plane mean = PlaneBlur::transformed(
        luma, [](uint16_t v) { return v; }, maxThreads);
    PlaneBlur::Plane square = PlaneBlur::transformed(
        luma, [](uint16_t v) { return uint16_t((uint32_t(v) * v + 32767) / 65535); }, maxThreads);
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
                square.values[i] = uint16_t(std::lround(a * 65535.0f));
                mean.values[i] = uint16_t(std::lround(m * (1.0f - a) * 65535.0f));
            }
        });
    });
    PlaneBlur::Plane &gain = square;
    PlaneBlur::Plane &offset = mean;
    PlaneBlur::boxMean(gain, radius, maxThreads);
    PlaneBlur::boxMean(offset, radius, maxThreads);

    const float k = std::min(clarity, kMaximum) / 100.0f;
    return PixelRows::mapRows(
        straight,
        [&](QRgb *row, int width, int y) {
            const uint16_t *l = luma.row(y);
            const uint16_t *a = gain.row(y);
            const uint16_t *b = offset.row(y);
            for (int x = 0; x < width; ++x) {
                const float L = l[x] / 65535.0f;
                const float base = a[x] / 65535.0f * L + b[x] / 65535.0f;
                const int d = int(std::lround(255.0f * k * (L - base)));
                if (d == 0)
                    continue;
                const QRgb px = row[x];
                row[x] = qRgba(std::clamp(qRed(px) + d, 0, 255), std::clamp(qGreen(px) + d, 0, 255),
                               std::clamp(qBlue(px) + d, 0, 255), qAlpha(px));
            }
        },
        maxThreads);
}

} // namespace ClarityAdjust
