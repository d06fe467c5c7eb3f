/*
 * Recognises photo formats by their leading bytes and passes the bytes to the reader for that
 * format: HeifReader for HEIF and AVIF, JxlReader for JPEG XL, RawReader for camera raw. A caller
 * gets the format from sniff(), or from isCameraRaw() for raws built as a TIFF, and gives it to
 * probe() for the header and to decode() for the pixels. metadataCarrier() then packs that
 * header's EXIF, XMP and ICC blocks into a JPEG without a picture. imageFromRows() turns plain
 * sample rows into a QImage. Nothing is kept between calls.
 */
#include "imagefiles/PhotoCodecs.h"

#include "imagefiles/HeifReader.h"
#include "imagefiles/JxlReader.h"
#include "imagefiles/RawReader.h"
#include "imagefiles/TiffFirstDirectory.h"

#include <QtEndian>
#include <cstring>

namespace PhotoCodecs {

namespace {

// A JPEG segment's payload at most.
constexpr qsizetype kCarriedSegmentBytes = 65533;

// The length is passed in because several signatures contain zero bytes, where a string comparison
// would stop early. The size test comes first, so a short file is a mismatch and not a read past
// its end.
bool startsAt(const QByteArray &b, qsizetype at, const char *text, qsizetype length)
{
    return b.size() >= at + length && std::memcmp(b.constData() + at, text, size_t(length)) == 0;
}

// The brands of an ISO base media file's ftyp box, major brand first.
QList<QByteArray> brands(const QByteArray &b)
{
    QList<QByteArray> result;
    if (!startsAt(b, 4, "ftyp", 4))
        return result;
    // The box's stated size is capped by the bytes present and by 4096, so a false size cannot
    // lead the loop outside the data.
    const qsizetype size = std::min<qsizetype>(qFromBigEndian<quint32>(b.constData()),
                                               std::min<qsizetype>(b.size(), 4096));
    if (size < 16)
        return result;
    result << b.mid(8, 4);
    // Bytes 12 to 15 hold the minor version, not a brand, so the compatible brands start at 16. A
    // 24-byte box gives three entries: those at 8, 16 and 20.
    for (qsizetype at = 16; at + 4 <= size; at += 4)
        result << b.mid(at, 4);
    return result;
}

// One segment of the carrier: marker, length, payload.
void appendSegment(QByteArray &jpeg, char marker, const QByteArray &payload)
{
    jpeg += '\xFF';
    jpeg += marker;
    // The length field counts its own two bytes. A payload of 65533 gives 65535, the most 16 bits
    // hold; a longer one would wrap, so callers check the size first.
    const auto length = quint16(payload.size() + 2);
    jpeg += char(length >> 8);
    jpeg += char(length & 0xFF);
    jpeg += payload;
}

} // namespace

std::optional<RasterFormat> sniff(const QByteArray &bytes)
{
    const QList<QByteArray> brand = brands(bytes);
    if (!brand.isEmpty()) {
        if (brand.first() == "crx ")
            return RasterFormat::CameraRaw;
        if (brand.first() == "avif" || brand.first() == "avis")
            return RasterFormat::AVIF;
        static const QList<QByteArray> heif = {"heic", "heix", "heim", "heis", "hevc", "hevx"};
        if (heif.contains(brand.first()))
            return RasterFormat::HEIF;
        // These major brands name only the general image container, so the compatible brands
        // decide between AVIF and HEIF.
        if (brand.first() == "mif1" || brand.first() == "msf1") {
            if (brand.contains("avif") || brand.contains("avis"))
                return RasterFormat::AVIF;
            return RasterFormat::HEIF;
        }
        return std::nullopt;
    }
    if (startsAt(bytes, 0, "\xFF\x0A", 2) || startsAt(bytes, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return RasterFormat::JXL;
    if (startsAt(bytes, 0, "FUJIFILMCCD-RAW", 15) || startsAt(bytes, 0, "IIRO", 4) ||
        startsAt(bytes, 0, "IIRS", 4) || startsAt(bytes, 0, "MMOR", 4) ||
        startsAt(bytes, 0, "IIU\0", 4) || startsAt(bytes, 6, "HEAPCCDR", 8))
        return RasterFormat::CameraRaw;
    return std::nullopt;
}

bool isCameraRaw(const QByteArray &b)
{
    if (b.size() < 16)
        return false;
    if (startsAt(b, 8, "CR\x02", 3))
        return true;
    bool dng = false;
    bool make = false;
    bool reduced = false;
    // The walk ends at the DNG tag, which settles the answer alone. Otherwise both other signs are
    // needed: a camera make also appears in ordinary TIFFs, and a reduced first image alone may be
    // just a thumbnail.
    TiffFirstDirectory::forEachEntry(b, [&](const TiffFirstDirectory::Entry &entry) {
        if (entry.tag == 0xC612) // DNGVersion
            dng = true;
        if (entry.tag == 0x010F)
            make = true;
        // NewSubfileType 1: the first image is a reduced copy of another one.
        if (entry.tag == 0x00FE && (entry.value & 1))
            reduced = true;
        return !dng;
    });
    return dng || (make && reduced);
}

// Keep this list equal to the cases in probeFormat() and decode(); a format added here alone would
// end in their default branch.
bool decodes(RasterFormat format)
{
    return format == RasterFormat::HEIF || format == RasterFormat::AVIF ||
           format == RasterFormat::JXL || format == RasterFormat::CameraRaw;
}

namespace {

std::optional<Header> probeFormat(const QByteArray &bytes, RasterFormat format, QString *problem)
{
    switch (format) {
    case RasterFormat::HEIF:
    case RasterFormat::AVIF:
        return HeifReader::probe(bytes, problem);
    case RasterFormat::JXL:
        return JxlReader::probe(bytes, problem);
    case RasterFormat::CameraRaw:
        return RawReader::probe(bytes, problem);
    default:
        *problem = QStringLiteral("its format is not read here");
        return std::nullopt;
    }
}

} // namespace

std::optional<Header> probe(const QByteArray &bytes, RasterFormat format, QString *problem)
{
    std::optional<Header> header = probeFormat(bytes, format, problem);
    if (!header)
        return header;
    // What the carrier cannot hold is left out, and said so.
    if (header->exif.size() + 6 > kCarriedSegmentBytes) {
        header->warnings << QStringLiteral("EXIF left out: %1 bytes, more than is carried over")
                                .arg(header->exif.size());
        header->exif.clear();
    }
    // The 29 bytes are the XMP name metadataCarrier() puts in front, as the 6 above are the EXIF
    // one. So at most 65504 bytes of XMP and 65527 of EXIF pass. ICC needs no such test here,
    // since it is split over segments.
    if (header->xmp.size() + 29 > kCarriedSegmentBytes) {
        header->warnings << QStringLiteral("XMP left out: %1 bytes, more than is carried over")
                                .arg(header->xmp.size());
        header->xmp.clear();
    }
    return header;
}

QImage decode(const QByteArray &bytes, RasterFormat format, QString *problem)
{
    switch (format) {
    case RasterFormat::HEIF:
    case RasterFormat::AVIF:
        return HeifReader::decode(bytes, problem);
    case RasterFormat::JXL:
        return JxlReader::decode(bytes, problem);
    case RasterFormat::CameraRaw:
        return RawReader::decode(bytes, problem);
    default:
        *problem = QStringLiteral("its format is not read here");
        return {};
    }
}

QByteArray metadataCarrier(const Header &header)
{
    constexpr qsizetype kSegment = kCarriedSegmentBytes;
    QByteArray jpeg("\xFF\xD8", 2);
    if (!header.exif.isEmpty() && header.exif.size() + 6 <= kSegment)
        appendSegment(jpeg, '\xE1', QByteArray("Exif\0\0", 6) + header.exif);
    static const QByteArray xmpName("http://ns.adobe.com/xap/1.0/\0", 29);
    if (!header.xmp.isEmpty() && header.xmp.size() + xmpName.size() <= kSegment)
        appendSegment(jpeg, '\xE1', xmpName + header.xmp);
    if (!header.icc.isEmpty()) {
        // Each ICC segment spends 14 bytes on its name, number and count, leaving 65519 for the
        // profile. A profile of 100000 bytes makes two chunks, of 65519 and 34481 bytes.
        constexpr qsizetype kChunk = kSegment - 14;
        const qsizetype chunks = (header.icc.size() + kChunk - 1) / kChunk;
        // Number and count are one byte each and numbering starts at 1, so a profile needing more
        // than 255 chunks is left out whole.
        for (qsizetype i = 0; i < chunks && chunks <= 255; ++i) {
            QByteArray payload("ICC_PROFILE\0", 12);
            payload += char(i + 1);
            payload += char(chunks);
            payload += header.icc.mid(i * kChunk, kChunk);
            appendSegment(jpeg, '\xE2', payload);
        }
    }
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

QImage::Format imageFormatFor(int channels, int bitsPerSample)
{
    // Above 8 bits both formats have four 16-bit words a pixel, even for 3 channels;
    // imageFromRows() relies on this when it steps its output by 4.
    if (bitsPerSample > 8)
        return channels == 4 ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    return channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
}

QImage imageFromRows(const uchar *rows, qsizetype stride, QSize size, int channels,
                     int bitsPerSample)
{
    QImage image(size, imageFormatFor(channels, bitsPerSample));
    if (image.isNull())
        return image;
    const int width = size.width();
    if (bitsPerSample <= 8) {
        // Rows are copied one at a time because QImage pads its lines to 32 bits, while the source
        // has its own stride.
        const qsizetype rowBytes = qsizetype(width) * channels;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(image.scanLine(y), rows + y * stride, size_t(rowBytes));
        return image;
    }
    // The scaling rounds to nearest: with 10 bits top is 1023, and 512 becomes (512 * 65535 + 511)
    // / 1023 = 32800. Samples above top are clamped first. At 16 bits the largest sum, 65535 *
    // 65535 + 32767, still fits in 32 bits.
    const quint32 top = (1u << bitsPerSample) - 1;
    for (int y = 0; y < size.height(); ++y) {
        const auto *in = reinterpret_cast<const quint16 *>(rows + y * stride);
        auto *out = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            for (int c = 0; c < channels; ++c)
                out[c] = quint16((std::min<quint32>(in[c], top) * 65535u + top / 2) / top);
            if (channels == 3)
                out[3] = 0xFFFF;
        }
    }
    return image;
}

} // namespace PhotoCodecs
