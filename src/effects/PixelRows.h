#pragma once

#include <QImage>
#include <functional>

// Runs a per-pixel colour operation over an image on every core. The operation sees one row (and
// its index) at a time as straight (not premultiplied) ARGB32 values and changes them in place;
// alpha is its to keep. Rows are independent, so the thread count never changes the result.
namespace PixelRows {

using RowOperation = std::function<void(QRgb *row, int width, int y)>;

// A new image with the operation applied: RGB32 for a source without alpha, else ARGB32
// premultiplied (as every filter of the pipeline gives). Empty for an empty source.
QImage mapRows(const QImage &image, const RowOperation &operation, int maxThreads = 0);

} // namespace PixelRows
