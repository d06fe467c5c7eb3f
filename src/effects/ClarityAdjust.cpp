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

int cellFor(int width)
{
    return std::max(1, int(std::lround(width / 400.0)));
}

namespace {

// Mean luma of every cell x cell block (clipped at the borders), 0..65535.
PlaneBlur::Plane cellMeans(const QImage &straight, int cell, int maxThreads)
{
    PlaneBlur::Plane small;
    small.width = (straight.width() + cell - 1) / cell;
    small.height = (straight.height() + cell - 1) / cell;
    small.values.resize(size_t(small.width) * size_t(small.height));
    ParallelWork::run(small.height, maxThreads, [&] {
        return std::function<void(int)>([&](int j) {
            std::vector<int64_t> sums(size_t(small.width), 0);
            std::vector<int64_t> counts(size_t(small.width), 0);
            const int y1 = std::min(straight.height(), (j + 1) * cell);
            for (int y = j * cell; y < y1; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
                for (int x = 0; x < straight.width(); ++x) {
                    sums[size_t(x / cell)] += LumaPlane::luma(line[x]);
                    ++counts[size_t(x / cell)];
                }
            }
            uint16_t *out = small.row(j);
            for (int i = 0; i < small.width; ++i)
                out[i] = uint16_t((sums[size_t(i)] + counts[size_t(i)] / 2) / counts[size_t(i)]);
        });
    });
    return small;
}

// Bilinear sampling positions of full-size pixels in the small plane.
struct Taps
{
    std::vector<int> first;
    std::vector<float> weight; // of first + 1
};

Taps tapsFor(int fullSize, int smallSize, int cell)
{
    Taps taps;
    taps.first.resize(size_t(fullSize));
    taps.weight.resize(size_t(fullSize));
    for (int i = 0; i < fullSize; ++i) {
        const double position =
            std::clamp((i + 0.5) / cell - 0.5, 0.0, double(std::max(0, smallSize - 1)));
        const int first = std::min(int(position), std::max(0, smallSize - 2));
        taps.first[size_t(i)] = first;
        taps.weight[size_t(i)] = smallSize > 1 ? float(position - first) : 0.0f;
    }
    return taps;
}

} // namespace

QImage clarityAdjust(const QImage &image, float clarity, int maxThreads)
{
    if (!(clarity > kNeutral))
        return image;
    if (image.isNull())
        return {};
    const QImage straight = LumaPlane::straightForm(image);
    const int cell = cellFor(straight.width());
    const double radius = radiusFor(straight.width()) / cell;

    // The guided filter on the small copy: a = var / (var + eps), b = mean (1 - a), both
    // averaged over the window again.
    PlaneBlur::Plane mean = cellMeans(straight, cell, maxThreads);
    PlaneBlur::Plane square = mean;
    for (uint16_t &v : square.values)
        v = uint16_t((uint32_t(v) * v + 32767) / 65535);
    PlaneBlur::boxMean(mean, radius, maxThreads);
    PlaneBlur::boxMean(square, radius, maxThreads);
    PlaneBlur::Plane gain = mean;
    PlaneBlur::Plane offset = mean;
    for (size_t i = 0; i < mean.values.size(); ++i) {
        const double m = mean.values[i] / 65535.0;
        const double variance = std::max(0.0, square.values[i] / 65535.0 - m * m);
        const double a = variance / (variance + kEpsilon);
        gain.values[i] = uint16_t(std::lround(a * 65535.0));
        offset.values[i] = uint16_t(std::lround(m * (1.0 - a) * 65535.0));
    }
    PlaneBlur::boxMean(gain, radius, maxThreads);
    PlaneBlur::boxMean(offset, radius, maxThreads);

    const Taps columns = tapsFor(straight.width(), gain.width, cell);
    const Taps rows = tapsFor(straight.height(), gain.height, cell);
    const float k = std::min(clarity, kMaximum) / 100.0f;
    const int smallWidth = gain.width;
    return PixelRows::mapRows(
        straight,
        [&](QRgb *row, int width, int y) {
            const int j = rows.first[size_t(y)];
            const int j1 = std::min(j + 1, gain.height - 1);
            const float wy = rows.weight[size_t(y)];
            // The two coefficient rows, mixed down to this row first.
            std::vector<float> a(static_cast<size_t>(smallWidth));
            std::vector<float> b(static_cast<size_t>(smallWidth));
            for (int i = 0; i < smallWidth; ++i) {
                a[size_t(i)] = (gain.row(j)[i] * (1.0f - wy) + gain.row(j1)[i] * wy) / 65535.0f;
                b[size_t(i)] = (offset.row(j)[i] * (1.0f - wy) + offset.row(j1)[i] * wy) / 65535.0f;
            }
            for (int x = 0; x < width; ++x) {
                const int i = columns.first[size_t(x)];
                const int i1 = std::min(i + 1, smallWidth - 1);
                const float wx = columns.weight[size_t(x)];
                const float ga = a[size_t(i)] * (1.0f - wx) + a[size_t(i1)] * wx;
                const float gb = b[size_t(i)] * (1.0f - wx) + b[size_t(i1)] * wx;
                const QRgb px = row[x];
                const float L = LumaPlane::luma(px) / 65535.0f;
                const float delta = 255.0f * k * (L - (ga * L + gb));
                const int d = int(std::lround(delta));
                if (d == 0)
                    continue;
                row[x] = qRgba(std::clamp(qRed(px) + d, 0, 255), std::clamp(qGreen(px) + d, 0, 255),
                               std::clamp(qBlue(px) + d, 0, 255), qAlpha(px));
            }
        },
        maxThreads);
}

} // namespace ClarityAdjust
