#pragma once

#include "imagefiles/PixelRowSource.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// BMP written directly from the picture's rows, on all cores: 24-bit bottom-up for opaque
// pictures, 32-bit with an alpha mask (version 4 header) for pictures with alpha.
namespace BmpEncoder {

// threads <= 0: one per core. Returns the BMP, or an empty array with *errorString set.
// `orientation`: the picture written is `image` as this EXIF orientation entry shows it, turned
// as its rows are read.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr,
                  int orientation = 1);

// The same file handed to `write` piece by piece (from several threads at once, each piece at
// its offset), so that it needs no copy in memory. False when the picture is too large for a
// BMP (*errorString set) or `write` refused a piece.
using PieceWriter = std::function<bool(qint64 offset, const uchar *data, size_t size)>;
bool encodeInto(const QImage &image, const PieceWriter &write, int threads = 0,
                QString *errorString = nullptr, int orientation = 1);

// Where everything goes in the BMP of a picture, for one written piece by piece.
class FileLayout
{
public:
    // Nothing, with *errorString set, when the picture is too large for a BMP.
    static std::optional<FileLayout> of(QSize size, bool alpha, QSize dotsPerMeter,
                                        QString *errorString = nullptr);

    const QByteArray &header() const { return m_header; }
    qint64 fileSize() const { return m_offset + m_stride * m_height; }
    qint64 stride() const { return m_stride; }
    // The rows are stored bottom-up: row y begins here.
    qint64 rowOffset(int y) const { return m_offset + (m_height - 1 - y) * m_stride; }
    PixelRowSource::Layout pixels() const { return m_pixels; }

    // Rows [first, end) as the file holds them, the last one first: (end - first) * stride()
    // bytes from rowOffset(end - 1). `fetch` gives row y in pixels().
    void fill(int first, int end, const std::function<void(int y, uchar *out)> &fetch,
              uchar *out) const;

private:
    QByteArray m_header;
    qint64 m_offset = 0;
    qint64 m_stride = 0;
    qint64 m_rowBytes = 0;
    qint64 m_height = 0;
    PixelRowSource::Layout m_pixels = PixelRowSource::Layout::BGR8;
};

} // namespace BmpEncoder
