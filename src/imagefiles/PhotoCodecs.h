#pragma once

#include "imagefiles/ImageContainer.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

// The phone and camera formats Qt has no reader for (HEIF, AVIF, JPEG XL, camera raw), each
// decoded by its own library from the bytes read once. They decode upright: the container's
// turn (HEIF's irot/imir, JPEG XL's orientation, the raw's flip) is applied by the decoder, so
// the EXIF orientation they carry is never applied a second time.
namespace PhotoCodecs {

// What a file states before its pixels are decoded.
struct Header
{
    QSize size;                                     // upright, as decode() gives it
    QImage::Format format = QImage::Format_Invalid; // what decode() gives
    QByteArray exif;                                // a TIFF structure, as in a JPEG's APP1
    QByteArray xmp;
    QByteArray icc; // the profile of the decoded pixels; empty for sRGB
    QStringList warnings;
    // The most the library holds at once while decoding (its planes and buffers), the picture
    // decode() gives included, for the memory budget.
    qint64 decodingBytes = 0;
};

// `bytes` worked out in floating point from what a file states, as a count: the largest count
// there is when the file states more than any count holds.
inline qint64 countedBytes(double bytes)
{
    return bytes < 9.0e18 ? qint64(std::max(0.0, bytes)) : std::numeric_limits<qint64>::max();
}

// HEIF, AVIF, JPEG XL and the raw formats told by their first bytes; nothing for others.
std::optional<RasterFormat> sniff(const QByteArray &bytes);
// True for a TIFF structure that holds a camera's raw data (a DNG, CR2, NEF...), whose first
// image is at most a preview: it must be developed, never decoded as a TIFF.
bool isCameraRaw(const QByteArray &tiffBytes);
// The formats read here rather than by Qt.
bool decodes(RasterFormat format);

// The header, or nothing with the reason in *problem (a sentence part: "its ... ").
std::optional<Header> probe(const QByteArray &bytes, RasterFormat format, QString *problem);
// The pixels upright; a null image with the reason in *problem.
QImage decode(const QByteArray &bytes, RasterFormat format, QString *problem);

// A JPEG of metadata segments only (EXIF, XMP, ICC), so that these blocks take the road every
// other format's metadata takes: the bounded walk, then exiv2.
QByteArray metadataCarrier(const Header &header);

// Interleaved rows of 3 or 4 channels into an image: 8 bits a sample or less as bytes, more
// as native 16-bit words scaled to the full 16 bits. Null when there is no memory for it.
QImage imageFromRows(const uchar *rows, qsizetype stride, QSize size, int channels,
                     int bitsPerSample);
// The format imageFromRows gives.
QImage::Format imageFormatFor(int channels, int bitsPerSample);

} // namespace PhotoCodecs
