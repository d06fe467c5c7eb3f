#include "effects/PixelRows.h"

#include "effects/ParallelWork.h"

#include <algorithm>

namespace PixelRows {

namespace {
constexpr int kRowsPerItem = 16;
}

QImage mapRows(const QImage &image, const RowOperation &operation, int maxThreads)
{
    if (image.isNull())
        return {};
    const bool opaque = !image.hasAlphaChannel();
    // Opaque pixels are the same straight or premultiplied: they are changed in place.
    QImage work = image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (work.isNull())
        return {};
    work.setDevicePixelRatio(1.0);
    const int width = work.width();
    const int height = work.height();
    uchar *bits = work.bits();
    const qsizetype stride = work.bytesPerLine();
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y)
                operation(reinterpret_cast<QRgb *>(bits + y * stride), width, y);
        });
    });
    if (opaque)
        return work;
    return work.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace PixelRows
