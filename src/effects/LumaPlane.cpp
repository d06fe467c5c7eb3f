#include "effects/LumaPlane.h"

#include "effects/ParallelWork.h"

#include <algorithm>

namespace LumaPlane {

PlaneBlur::Plane lumaOf(const QImage &straight, int maxThreads)
{
    PlaneBlur::Plane plane = PlaneBlur::Plane::allocate(straight.width(), straight.height());
    constexpr int kRows = 32;
    ParallelWork::run((plane.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(plane.height, (item + 1) * kRows);
            for (int y = item * kRows; y < y1; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
                uint16_t *values = plane.row(y);
                for (int x = 0; x < plane.width; ++x)
                    values[x] = uint16_t(luma(line[x]));
            }
        });
    });
    return plane;
}

QImage straightForm(const QImage &image)
{
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                               : QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

} // namespace LumaPlane
