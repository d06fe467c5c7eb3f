#include "effects/MaskPlane.h"

#include "effects/ParallelWork.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace MaskPlane {

namespace {

// Qt's smooth enlargement (the area scaler's "up" case) on one channel: each target pixel
// interpolates the two or four source pixels around its centre with 8-bit weights, first
// between the rows, then between the columns, truncating after each step, as Qt does for every
// channel of a 32-bit pixel. Positions and weights are Qt's 16.16 fixed-point ones.
struct Axis
{
    std::vector<int> first;  // the source pixel at or before the centre
    std::vector<int> weight; // of the next one, 0..255; 0 at the edges
};

Axis enlargedAxis(int source, int target)
{
    Axis axis;
    axis.first.resize(size_t(target));
    axis.weight.resize(size_t(target));
    // 0x8000 * source / target in int arithmetic first, as Qt computes it.
    int64_t value = int64_t(0x8000 * source / target) - 0x8000;
    const int64_t step = (int64_t(source) << 16) / target;
    for (int i = 0; i < target; ++i) {
        const int64_t position = value >> 16;
        axis.first[size_t(i)] = int(std::max<int64_t>(0, position));
        axis.weight[size_t(i)] =
            (position < 0 || position >= source - 1) ? 0 : int((value >> 8) & 0xff);
        value += step;
    }
    return axis;
}

} // namespace

QImage greenOf(const QImage &rgb32)
{
    QImage grey(rgb32.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb32.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < rgb32.width(); ++x)
            out[x] = uchar(qGreen(in[x]));
    }
    return grey;
}

bool representable(const QImage &mask)
{
    return !mask.isNull() && !mask.hasAlphaChannel();
}

QImage scaledGreen(const QImage &mask, QSize size, int maxThreads)
{
    return scaledGreen(mask, size, QRect(QPoint(0, 0), size), maxThreads);
}

QImage scaledGreen(const QImage &mask, QSize size, const QRect &part, int maxThreads)
{
    const QRect region = part.intersected(QRect(QPoint(0, 0), size));
    if (!representable(mask) || size.isEmpty() || region.isEmpty())
        return {};
    const bool whole = region.size() == size;
    // A grey mask is its own green component.
    const bool grey = mask.format() == QImage::Format_Grayscale8;
    if (grey && mask.size() == size)
        return whole ? mask : mask.copy(region);
    const QImage rgb = grey ? mask : mask.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    if (rgb.size() == size)
        return greenOf(whole ? rgb : rgb.copy(region));
    if (size.width() < rgb.width() || size.height() < rgb.height()) {
        // Shrinking averages areas: left to Qt, on the colour form.
        const QImage scaled = rgb.convertToFormat(QImage::Format_RGB32)
                                  .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            return {};
        const QImage green = greenOf(scaled.convertToFormat(QImage::Format_RGB32));
        return whole ? green : green.copy(region);
    }

    const QImage source = grey ? mask : greenOf(rgb);
    QImage out(region.size(), QImage::Format_Grayscale8);
    if (source.isNull() || out.isNull())
        return {};
    // Every target pixel follows from its own column and row: a part is made alone.
    const Axis columns = enlargedAxis(source.width(), size.width());
    const Axis rows = enlargedAxis(source.height(), size.height());
    const qsizetype sourceStride = source.bytesPerLine();
    const int width = region.width();
    constexpr int kRows = 64;
    const int items = (region.height() + kRows - 1) / kRows;
    const int *first = columns.first.data() + region.left();
    const int *weights = columns.weight.data() + region.left();
    // The source columns the region reads.
    const int low = first[0];
    const int high = std::min(source.width() - 1, first[width - 1] + 1);
    ParallelWork::run(items, maxThreads, [&] {
        // The row between the two source rows, padded by one: a last column's weight is 0.
        auto between = std::make_shared<std::vector<uchar>>(size_t(source.width()) + 1, 0);
        return std::function<void(int)>([&, between](int item) {
            uchar *v = between->data();
            const int y1 = std::min(region.height(), (item + 1) * kRows);
            for (int y = item * kRows; y < y1; ++y) {
                const size_t row = size_t(region.top() + y);
                const uchar *top = source.constScanLine(rows.first[row]);
                const int dy = rows.weight[row];
                uchar *line = out.scanLine(y);
                // Between the rows first, then between the columns, truncating after each
                // step; a weight of 0 keeps the value as it is.
                int any = 0;
                int all = 255;
                if (dy > 0) {
                    const uchar *bottom = top + sourceStride;
                    for (int i = low; i <= high; ++i) {
                        v[i] = uchar((top[i] * (256 - dy) + bottom[i] * dy) >> 8);
                        any |= v[i];
                        all &= v[i];
                    }
                } else {
                    for (int i = low; i <= high; ++i) {
                        v[i] = top[i];
                        any |= v[i];
                        all &= v[i];
                    }
                }
                // Rows painted nowhere or everywhere are most rows of a mask.
                if (any == 0 || all == 255) {
                    std::memset(line, any, size_t(width));
                    continue;
                }
                for (int x = 0; x < width; ++x) {
                    const int i = first[x];
                    const int dx = weights[x];
                    line[x] = uchar((v[i] * (256 - dx) + v[i + 1] * dx) >> 8);
                }
            }
        });
    });
    return out;
}

} // namespace MaskPlane
