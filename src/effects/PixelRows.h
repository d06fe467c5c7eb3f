#pragma once

#include <QImage>
#include <functional>
#include <vector>

// Runs a per-pixel colour operation over an image on every core. The operation sees one row at
// a time (its pixels, the columns [begin, end) to change, its index) as straight (not
// premultiplied) ARGB32 values and changes them in place; alpha is its to keep. Rows are
// independent, so the thread count never changes the result.
namespace PixelRows {

using RowOperation = std::function<void(QRgb *row, int begin, int end, int y)>;

// The part of each row an operation needs to reach, [begin, end); the rest of the row is
// copied as it is. Used where a mask hides the rest.
struct Span
{
    int begin = 0;
    int end = 0;
};
using Spans = std::vector<Span>;

// A new image with the operation applied: RGB32 for a source without alpha, else ARGB32
// premultiplied (as every filter of the pipeline gives). Empty for an empty source.
QImage mapRows(const QImage &image, const RowOperation &operation, int maxThreads = 0);

// The operations one after the other on each row, in one pass over the image; empty
// operations (a control at its neutral value) are left out, and none at all is empty.
RowOperation chain(const std::vector<RowOperation> &operations);

// The image itself when the operation is empty, else mapRows.
QImage mapRowsOrKeep(const QImage &image, const RowOperation &operation, int maxThreads = 0);

// The operation applied to the image's own pixels when nothing else shares them (a fresh
// intermediate), which spares a new buffer; else as mapRows. Nothing for an empty operation.
// With spans (one per row), only those parts of the rows are operated on.
void applyInPlace(QImage &image, const RowOperation &operation, int maxThreads = 0,
                  const Spans *spans = nullptr);

} // namespace PixelRows
