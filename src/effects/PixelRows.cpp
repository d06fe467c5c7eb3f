#include "effects/PixelRows.h"

#include "effects/ParallelWork.h"

#include <QColorSpace>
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
    const QImage::Format format =
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    // Written row by row by the workers: a fresh buffer's pages are first touched on every
    // core at once instead of by one copy.
    QImage out(source.size(), format);
    if (source.isNull() || out.isNull())
        return {};
    out.setColorSpace(source.colorSpace());
    const int width = out.width();
    const int height = out.height();
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
                auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
                if (opaque) {
                    std::copy_n(in, width, row);
                    operation(row, width, y);
                    continue;
                }
                for (int x = 0; x < width; ++x)
                    row[x] = qUnpremultiply(in[x]);
                operation(row, width, y);
                for (int x = 0; x < width; ++x)
                    row[x] = qPremultiply(row[x]);
            }
        });
    });
    return out;
}

RowOperation chain(const std::vector<RowOperation> &operations)
{
    std::vector<RowOperation> steps;
    for (const RowOperation &operation : operations) {
        if (operation)
            steps.push_back(operation);
    }
    if (steps.empty())
        return {};
    if (steps.size() == 1)
        return steps.front();
    return [steps](QRgb *row, int width, int y) {
        for (const RowOperation &step : steps)
            step(row, width, y);
    };
}

void applyInPlace(QImage &image, const RowOperation &operation, int maxThreads)
{
    if (!operation || image.isNull())
        return;
    const bool opaque = !image.hasAlphaChannel();
    const QImage::Format format =
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (!image.isDetached() || image.format() != format || image.devicePixelRatio() != 1.0) {
        image = mapRows(image, operation, maxThreads);
        return;
    }
    const int width = image.width();
    const int height = image.height();
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
                if (!opaque) {
                    for (int x = 0; x < width; ++x)
                        row[x] = qUnpremultiply(row[x]);
                }
                operation(row, width, y);
                if (!opaque) {
                    for (int x = 0; x < width; ++x)
                        row[x] = qPremultiply(row[x]);
                }
            }
        });
    });
}

QImage mapRowsOrKeep(const QImage &image, const RowOperation &operation, int maxThreads)
{
    return operation ? mapRows(image, operation, maxThreads) : image;
}

} // namespace PixelRows
