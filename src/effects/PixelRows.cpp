/*
 * Applies a row operation to 32-bit pixels in blocks of rows spread over threads. The public
 * functions settle the pixel format and choose between writing into a fresh image and writing over
 * the existing one; both ways end in the same row loop. That loop copies the source row if needed,
 * narrows it to its span, and hands the operation straight colour values. Operations can be joined
 * beforehand, so several of them cost one pass.
 */
#include "effects/PixelRows.h"

#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <algorithm>

namespace PixelRows {

namespace {
constexpr int kRowsPerItem = 16;
}

namespace {

// Runs the operation over the rows of `out`, whose pixels come from `source` (the same image
// when in place), premultiplied around the operation for images with alpha.
void runRows(const QImage &source, QImage &out, const RowOperation &operation, int maxThreads,
             const Spans *spans)
{
    const bool opaque = !out.hasAlphaChannel();
    const bool inPlace = source.constBits() == out.constBits();
    const int width = out.width();
    const int height = out.height();
    // Fetched once before the workers start, because the non-const bits() may detach the image;
    // the workers then share a plain pointer and write separate rows.
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Rounds up so a short last block is kept: 100 rows give 7 items, the last holding rows 96 to
    // 99.
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
                if (!inPlace)
                    std::copy_n(reinterpret_cast<const QRgb *>(source.constScanLine(y)), width,
                                row);
                const int begin = spans ? std::clamp((*spans)[size_t(y)].begin, 0, width) : 0;
                // Clamping against begin turns a reversed span into an empty one: 50 to 20 in a
                // row 100 wide becomes 50 to 50 and is skipped, after the copy above has filled
                // the row.
                const int end = spans ? std::clamp((*spans)[size_t(y)].end, begin, width) : width;
                if (begin == end)
                    continue;
                // Only the span makes the round trip through straight colour, which can round
                // values, so pixels outside it keep their exact bytes.
                if (!opaque) {
                    for (int x = begin; x < end; ++x)
                        row[x] = qUnpremultiply(row[x]);
                }
                operation(row, begin, end, y);
                if (!opaque) {
                    for (int x = begin; x < end; ++x)
                        row[x] = qPremultiply(row[x]);
                }
            }
        });
    });
}

QImage::Format pipelineFormat(const QImage &image)
{
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

QImage mapRows(const QImage &image, const RowOperation &operation, int maxThreads)
{
    if (image.isNull())
        return {};
    const QImage::Format format = pipelineFormat(image);
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    // Written row by row by the workers: a fresh buffer's pages are first touched on every
    // core at once instead of by one copy.
    QImage out(source.size(), format);
    if (source.isNull() || out.isNull())
        return {};
    out.setColorSpace(source.colorSpace());
    runRows(source, out, operation, maxThreads, nullptr);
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
    // Captures the steps by value, since the returned operation may outlive the caller's vector.
    return [steps](QRgb *row, int begin, int end, int y) {
        for (const RowOperation &step : steps)
            step(row, begin, end, y);
    };
}

void applyInPlace(QImage &image, const RowOperation &operation, int maxThreads, const Spans *spans)
{
    if (!operation || image.isNull())
        return;
    // The row loop indexes spans by y, so a list of the wrong length is dropped and whole rows are
    // processed.
    if (spans && spans->size() != size_t(image.height()))
        spans = nullptr;
    const QImage::Format format = pipelineFormat(image);
    // Writing in place needs sole ownership, or another holder of the pixels would see them
    // change. The ratio must be 1 because the new image made below has that ratio, and both paths
    // should give the same result.
    if (image.isDetached() && image.format() == format && image.devicePixelRatio() == 1.0) {
        runRows(image, image, operation, maxThreads, spans);
        return;
    }
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    QImage out(source.size(), format);
    // A failed conversion or allocation leaves the caller with a null image, not the unprocessed
    // one.
    if (source.isNull() || out.isNull()) {
        image = QImage();
        return;
    }
    out.setColorSpace(source.colorSpace());
    runRows(source, out, operation, maxThreads, spans);
    image = out;
}

QImage mapRowsOrKeep(const QImage &image, const RowOperation &operation, int maxThreads)
{
    return operation ? mapRows(image, operation, maxThreads) : image;
}

} // namespace PixelRows
