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
    PlaneBlur::Plane plane;
    plane.width = source.width();
    plane.height = source.height();
    plane.values.resize(size_t(plane.width) * size_t(plane.height));
    for (int y = 0; y < plane.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uint16_t *values = plane.row(y);
        for (int x = 0; x < plane.width; ++x)
            values[x] = uint16_t(qGreen(line[x]) * 257);
    }
    PlaneBlur::gaussianBlur(plane, sigmaFor(edgeBlur, plane.width), maxThreads);
    QImage out(source.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < plane.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uint16_t *values = plane.row(y);
        for (int x = 0; x < plane.width; ++x)
            line[x] = qRgb(0, (values[x] + 128) / 257, 0);
    }
    return out;
}

} // namespace MaskFeather
