/*
 * Builds a complete BMP in one byte array: sizes and limits first, then the header fields at fixed
 * offsets, then the pixel rows, filled in parallel. Whether the source has alpha decides the row
 * layout, the header size, the bit depth and the masks together, so a change to one of them has to
 * reach the others.
 */
#include "imagefiles/BmpEncoder.h"

#include "effects/ParallelWork.h"
#include "imagefiles/PixelRowSource.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace BmpEncoder {

namespace {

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

// Takes 64 bits because file sizes are computed that wide, and stores the low 32; encode checks
// the limits before it calls this.
void put32(uchar *at, qint64 value)
{
    qToLittleEndian(quint32(value), at);
}

} // namespace

QByteArray encode(const QImage &image, int threads, QString *errorString)
{
    if (image.isNull())
        return fail(errorString, QStringLiteral("No image to write"));
    const PixelRowSource source(image);
    const bool alpha = source.hasAlpha();
    const PixelRowSource::Layout layout =
        alpha ? PixelRowSource::Layout::BGRA8 : PixelRowSource::Layout::BGR8;
    const qint64 width = source.width();
    const qint64 height = source.height();
    const qint64 rowBytes = width * PixelRowSource::bytesPerPixel(layout);
    // BMP rows fill whole groups of four bytes: 5 opaque pixels take 15 bytes and get a stride of
    // 16.
    const qint64 stride = (rowBytes + 3) & ~qint64(3);
    const int headerSize = alpha ? v4HeaderSize : infoHeaderSize;
    const qint64 offset = fileHeaderSize + headerSize;
    const qint64 fileSize = offset + stride * height;
    // The header stores the file size in 32 unsigned bits, and width and height as signed 32-bit
    // numbers.
    if (fileSize > qint64(std::numeric_limits<quint32>::max()) || width > 0x7fffffff ||
        height > 0x7fffffff)
        return fail(errorString,
                    QStringLiteral("Image too large for BMP (%1 x %2)").arg(width).arg(height));

    // The array starts out unset, so every byte has to be written: the header is zeroed here,
    // which also settles the fields not set below, and each row clears its own padding.
    QByteArray out(qsizetype(fileSize), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<uchar *>(out.data());
    std::memset(bytes, 0, size_t(offset));
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes + 2, fileSize);
    put32(bytes + 10, offset);
    uchar *info = bytes + fileHeaderSize;
    put32(info, headerSize);
    put32(info + 4, width);
    put32(info + 8, height); // positive: bottom-up rows
    put16(info + 12, 1);
    put16(info + 14, alpha ? 32 : 24);
    put32(info + 16, alpha ? 3 : 0); // BI_BITFIELDS : BI_RGB
    put32(info + 20, stride * height);
    put32(info + 24, std::max(0, image.dotsPerMeterX()));
    put32(info + 28, std::max(0, image.dotsPerMeterY()));
    // The masks apply to a pixel read as a little-endian number, so the bytes B, G, R, A put blue
    // lowest and alpha highest.
    if (alpha) {
        put32(info + 40, 0x00ff0000);
        put32(info + 44, 0x0000ff00);
        put32(info + 48, 0x000000ff);
        put32(info + 52, 0xff000000);
        put32(info + 56, 0x73524742); // 'sRGB'
    }

    // Rounded up so that a partial block counts: 130 rows give 3 items, the last with rows 128 and
    // 129.
    const int items = int((height + rowsPerItem - 1) / rowsPerItem);
    ParallelWork::run(items, threads, [&] {
        return [&](int item) {
            const int first = item * rowsPerItem;
            const int end = int(std::min<qint64>(height, first + rowsPerItem));
            for (int y = first; y < end; ++y) {
                // Picture row 0 goes last in the file. Each item writes rows no other item
                // touches, so the threads need no lock.
                uchar *row = bytes + offset + (height - 1 - y) * stride;
                source.readRow(y, layout, row);
                std::memset(row + rowBytes, 0, size_t(stride - rowBytes));
            }
        };
    });
    return out;
}

} // namespace BmpEncoder
