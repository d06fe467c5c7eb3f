/*
 * Copies a rectangle out of an image whose border pixels continue outward, by clamping each row
 * and column of the rectangle to the nearest source index.
 */
#include "effects/EdgeClamp.h"

#include <QColorSpace>
#include <algorithm>
#include <vector>

namespace EdgeClamp {

QImage affineClamp(const QImage &image, const QRect &region)
{
    if (image.isNull() || region.isEmpty())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || out.isNull())
        return {};
    // The column lookup is the same for each row, so it is worked out once. With region.left() at
    // -2 the entries start 0, 0, 0, 1, 2.
    std::vector<int> columns(size_t(region.width()));
    for (int j = 0; j < region.width(); ++j)
        columns[j] = std::clamp(region.left() + j, 0, source.width() - 1);
    for (int i = 0; i < region.height(); ++i) {
        const int y = std::clamp(region.top() + i, 0, source.height() - 1);
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(i));
        for (int j = 0; j < region.width(); ++j)
            line[j] = in[columns[j]];
    }
    out.setColorSpace(source.colorSpace());
    return out;
}

} // namespace EdgeClamp
