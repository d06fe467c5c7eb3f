#pragma once

#include "imagefiles/SplicedBytes.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

// The raster formats a photo or mask may be in. Nothing else is decoded: a file in any other
// format (a vector drawing, a document) never reaches a decoder.
enum class RasterFormat
{
    JPEG,
    PNG,
    TIFF,
    BMP,
    GIF,
    WebP,
    // Read by their own libraries (PhotoCodecs), not by Qt.
    HEIF,
    AVIF,
    JXL,
    CameraRaw,
};

// The structure of an image file walked before any decoder or metadata parser sees it: the
// format told by its signature, every block's length checked against the file's own size,
// metadata blocks held to the sizes below (an oversized block is left out alone), and the few
// header facts the decoders do not report. Loops are bounded, so a crafted file cannot make
// the walk run away.
namespace ImageContainer {

// The largest metadata blocks read. Real photos stay far below; anything larger is left out.
inline constexpr qsizetype kMaxXmpBytes = 1024 * 1024;
inline constexpr qsizetype kMaxIccBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxIptcBytes = 1024 * 1024;
inline constexpr qsizetype kMaxExifBytes = 1024 * 1024;

// The format told by the file's first bytes; nothing for any other content.
std::optional<RasterFormat> sniff(const QByteArray &bytes);
// Qt's name of the format's reader ("jpeg", "png", ...).
const char *qtFormat(RasterFormat format);
// "JPEG", "PNG", ...
QString formatName(RasterFormat format);

struct Walk
{
    SplicedBytes forDecoder;  // what the pixel decoder reads: no text, no oversized blocks
    SplicedBytes forMetadata; // what the metadata parser reads; empty: nothing to parse
    QStringList leftOut;      // one line for each block left out, for the warnings
    QString damage;           // set when the file cannot be decoded at all, saying why

    int jpegComponents = 0;       // 1 grey, 3 colour, 4 CMYK; 0 when not a JPEG or not found
    bool hasImageData = true;     // false: a JPEG without a scan
    bool endsEarly = false;       // the image data stops before the file's end marker
    bool progressive = false;     // a JPEG whose scans refine the whole picture in turn
    std::optional<QPointF> dpi;   // dots per inch stated by the JFIF, PNG or BMP header
    std::optional<QPoint> aspect; // the pixels' aspect a JFIF or PNG header states, no unit

    // What the compressed picture may hold, for the plausibility check (ImageLimits).
    qint64 imageDataBytes = -1; // JPEG from the first scan, PNG's IDAT chunks; -1: the file
    int bitsPerPixel = 0;       // PNG, TIFF: a stored pixel's bits; 0 when not stated
    int tiffCompression = 1;    // the first TIFF directory's scheme
    int scans = 0;              // a JPEG's scans (markers seen, whether complete or not)
    bool arithmetic = false;    // a JPEG with arithmetic coding, which has no bits-a-block floor

    // A JPEG's extended XMP packets by their GUID, put together from their segments (only when
    // the XMP is kept; one whose parts do not agree is left out).
    QHash<QByteArray, QByteArray> extendedXmp;
};

Walk walk(const QByteArray &bytes, RasterFormat format);

// The description tag of an ICC profile (v2 "desc" or v4 "mluc"); empty when there is none.
QString iccDescription(const QByteArray &profile);
// True for a display or input profile of RGB data.
bool isRgbProfile(const QByteArray &profile);

// Inflates a zlib stream, giving up (nothing) beyond `limit` bytes or on damaged data.
std::optional<QByteArray> inflateBounded(const QByteArray &compressed, qsizetype limit);

} // namespace ImageContainer
