/*
 * Lays a picture out as a BMP file and fills it in blocks of rows on several threads.
 * FileLayout::of() checks the size and builds the header, and from then on offsets and row padding
 * come from that layout. Both encode() and encodeInto() pass through layoutOf() and writeRows():
 * the first has the blocks built in the output array itself, the second has them built in scratch
 * memory and hands each to the writer. Blocks never overlap in the file, so they can be finished
 * in any order.
 */
#include "imagefiles/BmpEncoder.h"

#include "effects/ParallelWork.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace BmpEncoder {

namespace {

// The pixels begin behind both headers: at 14 + 40 = 54 bytes for an opaque picture, at 14 + 108 =
// 122 for one with alpha.
constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr int v4HeaderSize = 108;
constexpr int rowsPerItem = 64;

QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

void put16(uchar *at, int value)
{
    qToLittleEndian(quint16(value), at);
}

// Keeps the low 32 bits only; FileLayout::of() checks the file size, width and height against
// their fields before it writes them.
void put32(uchar *at, qint64 value)
{
    qToLittleEndian(quint32(value), at);
}

} // namespace

std::optional<FileLayout> FileLayout::of(QSize size, bool alpha, QSize dotsPerMeter,
                                         QString *errorString)
{
    FileLayout layout;
    layout.m_pixels = alpha ? PixelRowSource::Layout::BGRA8 : PixelRowSource::Layout::BGR8;
    const qint64 width = size.width();
    layout.m_height = size.height();
    layout.m_rowBytes = width * PixelRowSource::bytesPerPixel(layout.m_pixels);
    // Each row is padded to a multiple of four bytes, as BMP demands: a row of 15 bytes gives (15
    // + 3) & ~3 = 16, one of 16 stays 16.
    layout.m_stride = (layout.m_rowBytes + 3) & ~qint64(3);
    const int headerSize = alpha ? v4HeaderSize : infoHeaderSize;
    layout.m_offset = fileHeaderSize + headerSize;
    const qint64 fileSize = layout.fileSize();
    // The file size field has 32 bits, and width and height are signed 32-bit numbers. The sums
    // are made in 64 bits, so that a picture too large is seen here and does not wrap round to a
    // small size.
    if (fileSize > qint64(std::numeric_limits<quint32>::max()) || width > 0x7fffffff ||
        layout.m_height > 0x7fffffff) {
        fail(errorString,
             QStringLiteral("Image too large for BMP (%1 x %2)").arg(width).arg(layout.m_height));
        return std::nullopt;
    }

    // Zeroed first, so that the fields not set below, such as the reserved ones and the palette
    // counts, read as 0.
    layout.m_header = QByteArray(qsizetype(layout.m_offset), '\0');
    auto *bytes = reinterpret_cast<uchar *>(layout.m_header.data());
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes + 2, fileSize);
    put32(bytes + 10, layout.m_offset);
    uchar *info = bytes + fileHeaderSize;
    put32(info, headerSize);
    put32(info + 4, width);
    put32(info + 8, layout.m_height); // positive: bottom-up rows
    put16(info + 12, 1);
    put16(info + 14, alpha ? 32 : 24);
    put32(info + 16, alpha ? 3 : 0); // BI_BITFIELDS : BI_RGB
    put32(info + 20, layout.m_stride * layout.m_height);
    // A BMP has no unitless aspect: a carried one (negative) states nothing.
    put32(info + 24, std::max(0, dotsPerMeter.width()));
    put32(info + 28, std::max(0, dotsPerMeter.height()));
    if (alpha) {
        // Masks for red, green, blue and alpha, in that order. Read as a little-endian word, they
        // match the bytes blue, green, red, alpha of BGRA8; a change of the pixel layout must
        // change them too.
        put32(info + 40, 0x00ff0000);
        put32(info + 44, 0x0000ff00);
        put32(info + 48, 0x000000ff);
        put32(info + 52, 0xff000000);
        put32(info + 56, 0x73524742); // 'sRGB'
    }
    return layout;
}

void FileLayout::fill(int first, int end, const std::function<void(int y, uchar *out)> &fetch,
                      uchar *out) const
{
    for (int y = first; y < end; ++y) {
        // The last row comes first in the block: for rows 0 to 2, row 2 goes to the start and row
        // 0 two strides behind it.
        uchar *row = out + qint64(end - 1 - y) * m_stride;
        fetch(y, row);
        // The padding is cleared because the block may be uninitialised memory, as in encode().
        std::memset(row + m_rowBytes, 0, size_t(m_stride - m_rowBytes));
    }
}

namespace {

// The picture's layout, or nothing with *errorString set.
std::optional<FileLayout> layoutOf(const QImage &image, const PixelRowSource &source,
                                   QString *errorString)
{
    if (image.isNull()) {
        fail(errorString, QStringLiteral("No image to write"));
        return std::nullopt;
    }
    // The size is the one the source reports for the orientation, not that of the image, since a
    // quarter turn swaps width and height.
    return FileLayout::of(QSize(source.width(), source.height()), source.hasAlpha(),
                          QSize(image.dotsPerMeterX(), image.dotsPerMeterY()), errorString);
}

// Every row of the picture, in blocks of rows, each handed to `put` with its place.
void writeRows(const PixelRowSource &source, const FileLayout &layout, int threads,
               const std::function<void(int first, int end, uchar *&block)> &place,
               const std::function<void(int first, int end, const uchar *block)> &put)
{
    const int height = source.height();
    const auto fetch = [&](int y, uchar *row) { source.readRow(y, layout.pixels(), row); };
    const int items = (height + rowsPerItem - 1) / rowsPerItem;
    ParallelWork::run(items, threads, [&] {
        // The buffer is made once for each function handed out and kept from item to item, so a
        // thread does not allocate one per block.
        auto scratch = std::make_shared<std::vector<uchar>>();
        return [&, scratch](int item) {
            const int first = item * rowsPerItem;
            const int end = std::min(height, first + rowsPerItem);
            // `place` may point the block at its final memory; left null, the block is built in
            // the scratch buffer, which holds it only until `put` returns.
            uchar *block = nullptr;
            place(first, end, block);
            if (!block) {
                scratch->resize(size_t(end - first) * size_t(layout.stride()));
                block = scratch->data();
            }
            layout.fill(first, end, fetch, block);
            put(first, end, block);
        };
    });
}

} // namespace

QByteArray encode(const QImage &image, int threads, QString *errorString, int orientation)
{
    const PixelRowSource source(image, orientation);
    const std::optional<FileLayout> layout = layoutOf(image, source, errorString);
    if (!layout)
        return {};
    // Left uninitialised because the header and the padded rows together cover every byte of it.
    QByteArray out(qsizetype(layout->fileSize()), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<uchar *>(out.data());
    std::memcpy(bytes, layout->header().constData(), size_t(layout->header().size()));
    // The blocks are built where they belong in the array, so nothing is left for `put` to do.
    writeRows(
        source, *layout, threads,
        [&](int, int end, uchar *&block) { block = bytes + layout->rowOffset(end - 1); },
        [](int, int, const uchar *) {});
    return out;
}

bool encodeInto(const QImage &image, const PieceWriter &write, int threads, QString *errorString,
                int orientation)
{
    const PixelRowSource source(image, orientation);
    const std::optional<FileLayout> layout = layoutOf(image, source, errorString);
    if (!layout)
        return false;
    // The header goes out before any thread starts. A refusal by `write` leaves *errorString as it
    // was; the caller has to know the reason from its own writer.
    if (!write(0, reinterpret_cast<const uchar *>(layout->header().constData()),
               size_t(layout->header().size())))
        return false;
    // Shared by all threads: once one piece is refused no later block is written, though the
    // remaining rows are still read.
    std::atomic<bool> refused = false;
    writeRows(
        source, *layout, threads, [](int, int, uchar *&) {},
        [&](int first, int end, const uchar *block) {
            if (!refused && !write(layout->rowOffset(end - 1), block,
                                   size_t(end - first) * size_t(layout->stride())))
                refused = true;
        });
    return !refused;
}

} // namespace BmpEncoder
