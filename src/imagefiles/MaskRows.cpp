/*
 * Turns a mask that is drawn by rows into a whole image, grey or RGB32. Both forms share one
 * helper that splits the height into bands of 64 rows; a worker draws a band into its own buffer,
 * and a callback copies or expands each row into the result. Bands write to separate rows, so the
 * callbacks take no lock.
 */
#include "imagefiles/MaskRows.h"

#include "effects/ParallelWork.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRowsAtOnce = 64;

// Rows drawn a few at a time on every core, each worker through rows of its own, handed to
// `into(y, row)`.
template <typename Into> void drawAll(const MaskRows &mask, Into into)
{
    const QSize size = mask.size();
    // Rounded up: a height of 130 gives 3 bands, the last of 2 rows.
    const int bands = (size.height() + kRowsAtOnce - 1) / kRowsAtOnce;
    ParallelWork::run(bands, 0, [&] {
        auto bytes = std::make_shared<std::vector<uchar>>(size_t(kRowsAtOnce) * size.width());
        auto rows = std::make_shared<std::vector<uchar *>>(size_t(kRowsAtOnce));
        for (int i = 0; i < kRowsAtOnce; ++i)
            (*rows)[size_t(i)] = bytes->data() + size_t(i) * size_t(size.width());
        // The shared pointers let copies of this function use one buffer; a copied byte vector
        // would leave `rows` pointing into the old one.
        return std::function<void(int)>([&, bytes, rows](int band) {
            const int y0 = band * kRowsAtOnce;
            const int y1 = std::min(size.height(), y0 + kRowsAtOnce);
            mask.draw(y0, y1, rows->data());
            for (int y = y0; y < y1; ++y)
                into(y, (*rows)[size_t(y - y0)]);
        });
    });
}

} // namespace

QImage MaskRows::plane() const
{
    const QSize at = size();
    if (at.isEmpty())
        return {};
    QImage plane(at, QImage::Format_Grayscale8);
    if (plane.isNull())
        return {};
    // scanLine() detaches a shared image, so `plane` must have no copies while workers write to
    // it.
    drawAll(*this,
            [&](int y, const uchar *row) { std::copy(row, row + at.width(), plane.scanLine(y)); });
    return plane;
}

QImage MaskRows::image() const
{
    const QSize at = size();
    if (at.isEmpty())
        return {};
    QImage image(at, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    drawAll(*this, [&](int y, const uchar *row) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < at.width(); ++x)
            out[x] = qRgb(0, row[x], 0);
    });
    return image;
}
