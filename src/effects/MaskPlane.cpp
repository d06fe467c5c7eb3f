#include "effects/MaskPlane.h"

#include "effects/ParallelWork.h"

#include <algorithm>
#include <cstdint>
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

} // namespace

bool representable(const QImage &mask)
{
    return !mask.isNull() && !mask.hasAlphaChannel();
}

QImage scaledGreen(const QImage &mask, QSize size, int maxThreads)
{
    if (!representable(mask) || size.isEmpty())
        return {};
    // A grey mask is its own green component.
    const bool grey = mask.format() == QImage::Format_Grayscale8;
    if (grey && mask.size() == size)
        return mask;
    const QImage rgb = grey ? mask : mask.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    if (rgb.size() == size)
        return greenOf(rgb);
    if (size.width() < rgb.width() || size.height() < rgb.height()) {
        // Shrinking averages areas: left to Qt, on the colour form.
        const QImage scaled = rgb.convertToFormat(QImage::Format_RGB32)
                                  .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaled.isNull() ? QImage() : greenOf(scaled.convertToFormat(QImage::Format_RGB32));
    }

    const QImage source = grey ? mask : greenOf(rgb);
    QImage out(size, QImage::Format_Grayscale8);
    if (source.isNull() || out.isNull())
        return {};
    const Axis columns = enlargedAxis(source.width(), size.width());
    const Axis rows = enlargedAxis(source.height(), size.height());
    const qsizetype sourceStride = source.bytesPerLine();
    constexpr int kRows = 64;
    const int items = (size.height() + kRows - 1) / kRows;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(size.height(), (item + 1) * kRows);
            for (int y = item * kRows; y < y1; ++y) {
                const uchar *top = source.constScanLine(rows.first[size_t(y)]);
                const int dy = rows.weight[size_t(y)];
                uchar *line = out.scanLine(y);
                const int *first = columns.first.data();
                const int *weights = columns.weight.data();
                if (dy > 0) {
                    const uchar *bottom = top + sourceStride;
                    for (int x = 0; x < size.width(); ++x) {
                        const int i = first[x];
                        const int dx = weights[x];
                        const int left = (top[i] * (256 - dy) + bottom[i] * dy) >> 8;
                        if (dx > 0) {
                            const int right = (top[i + 1] * (256 - dy) + bottom[i + 1] * dy) >> 8;
                            line[x] = uchar((left * (256 - dx) + right * dx) >> 8);
                        } else {
                            line[x] = uchar(left);
                        }
                    }
                } else {
                    for (int x = 0; x < size.width(); ++x) {
                        const int i = first[x];
                        const int dx = weights[x];
                        line[x] =
                            dx > 0 ? uchar((top[i] * (256 - dx) + top[i + 1] * dx) >> 8) : top[i];
                    }
                }
            }
        });
    });
    return out;
}

} // namespace MaskPlane
