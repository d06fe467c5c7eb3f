#include "effects/MaskFeather.h"

#include "effects/ParallelWork.h"
#include "effects/PlaneBlur.h"

#include <algorithm>
#include <cmath>

namespace MaskFeather {

double sigmaFor(float edgeBlur, int width)
{
    return double(std::clamp(edgeBlur, kMinimum, kMaximum)) * width / 5000.0;
}

QImage featherMask(const QImage &mask, float edgeBlur, int maxThreads)
{
    if (!(edgeBlur > kNeutral))
        return mask;
    if (mask.isNull())
        return {};
    const QImage source = mask.convertToFormat(QImage::Format_RGB32);
    QImage out(source.size(), QImage::Format_RGB32);
    if (source.isNull() || out.isNull())
        return {};
    PlaneBlur::Plane plane = PlaneBlur::Plane::allocate(source.width(), source.height());
    constexpr int kRows = 32;
    const int items = (plane.height + kRows - 1) / kRows;
    auto rows = [&](const std::function<void(int)> &row) {
        ParallelWork::run(items, maxThreads, [&] {
            return std::function<void(int)>([&](int item) {
                const int y1 = std::min(plane.height, (item + 1) * kRows);
                for (int y = item * kRows; y < y1; ++y)
                    row(y);
            });
        });
    };
    rows([&](int y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uint16_t *values = plane.row(y);
        for (int x = 0; x < plane.width; ++x)
            values[x] = uint16_t(qGreen(line[x]) * 257);
    });
    PlaneBlur::gaussianBlur(plane, sigmaFor(edgeBlur, plane.width), maxThreads);
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    rows([&](int y) {
        auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
        const uint16_t *values = plane.row(y);
        for (int x = 0; x < plane.width; ++x)
            line[x] = qRgb(0, (values[x] + 128) / 257, 0);
    });
    return out;
}

} // namespace MaskFeather
