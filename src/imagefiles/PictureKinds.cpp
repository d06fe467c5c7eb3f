/*
 * Finds words for a picture that is not read, looking at nothing but its bytes. unreadVariant()
 * serves files whose format is known, and names the coding or sample type that sets a JPEG or TIFF
 * apart. describe() serves files of no known format, and matches their start against signatures
 * and then against a few text forms. Both give a phrase to be set into a message, or nothing when
 * they have none to offer.
 */
#include "imagefiles/PictureKinds.h"

#include "imagefiles/TiffFirstDirectory.h"

#include <QtEndian>
#include <cstring>

namespace PictureKinds {

namespace {

bool startsAt(const QByteArray &b, qsizetype at, const char *text, qsizetype length)
{
    return b.size() >= at + length && std::memcmp(b.constData() + at, text, size_t(length)) == 0;
}

// The first frame header of a JPEG: its marker and its sample precision.
std::optional<QString> jpegVariant(const QByteArray &b)
{
    // Starts behind the two-byte start marker, whose presence is taken for granted here.
    qsizetype at = 2;
    for (int markers = 0; markers < 1024 && at + 4 <= b.size(); ++markers) {
        if (uchar(b[at]) != 0xFF)
            return std::nullopt;
        const uchar marker = uchar(b[at + 1]);
        // Any number of 0xFF fill bytes may precede a marker. Moving one byte at a time makes the
        // last of them the marker's prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const qsizetype length = qFromBigEndian<quint16>(b.constData() + at + 2);
        // C4, C8 and CC lie within the range of frame markers but hold tables or are reserved, so
        // they are skipped like other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 5 > b.size())
                return std::nullopt;
            const int precision = uchar(b[at + 4]);
            // Tested before the precision, so a 16-bit lossless file is named for its coding and
            // not for its samples.
            if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
                return QStringLiteral("lossless JPEG coding");
            if (precision != 8)
                return QStringLiteral("%1-bit samples").arg(precision);
            return std::nullopt;
        }
        // Coded data follows the scan header, so no segments can be walked after it. A length
        // below 2 is invalid, as the field counts itself.
        if (marker == 0xDA || length < 2)
            return std::nullopt;
        // The 2 is for the marker: a segment at 2 with length 16 puts the next one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// The first image's sample format and size in a classic TIFF.
std::optional<QString> tiffVariant(const QByteArray &b)
{
    quint32 sampleFormat = 1;
    quint32 bits = 8;
    const bool tiff = TiffFirstDirectory::forEachEntry(b, [&](const TiffFirstDirectory::Entry &e) {
        // The first value, held in the entry itself when the type is SHORT.
        const quint32 value = e.type == 3 && e.count <= 2 ? e.value : 0;
        // A zero keeps the default. That is also the case for three SHORT values, which do not fit
        // the entry's four bytes, so the entry holds their offset instead.
        if (e.tag == 0x0153 && value)
            sampleFormat = value;
        if (e.tag == 0x0102 && value)
            bits = value;
        return true;
    });
    if (!tiff)
        return std::nullopt;
    // The sample format goes before the size, so 32-bit floating point is reported as floating
    // point.
    if (sampleFormat == 3)
        return QStringLiteral("floating-point samples");
    if (sampleFormat == 2)
        return QStringLiteral("signed samples");
    if (bits > 16)
        return QStringLiteral("%1-bit samples").arg(bits);
    return std::nullopt;
}

} // namespace

// Nothing means either an ordinary file or one whose variant could not be told.
std::optional<QString> unreadVariant(const QByteArray &bytes, RasterFormat format)
{
    switch (format) {
    case RasterFormat::JPEG:
        return jpegVariant(bytes);
    case RasterFormat::TIFF:
        return tiffVariant(bytes);
    default:
        return std::nullopt;
    }
}

std::optional<QString> describe(const QByteArray &b)
{
    struct Signature
    {
        qsizetype at;
        const char *bytes;
        qsizetype length;
        const char *what;
    };
    // The first match wins. The RIFF, ftyp and PNG phrases are true only if the caller has already
    // ruled out the readable formats that begin the same way.
    static const Signature signatures[] = {
        {0, "8BPS", 4, "a Photoshop document"},
        {0, "%PDF", 4, "a PDF document"},
        {0, "%!PS", 4, "a PostScript document"},
        {0, "\0\0\0\x0CjP  \r\n\x87\n", 12, "a JPEG 2000 image"},
        {0, "\xFF\x4F\xFF\x51", 4, "a JPEG 2000 image"},
        {0, "\x76\x2F\x31\x01", 4, "an OpenEXR image"},
        {0, "#?RADIANCE", 10, "a Radiance HDR image"},
        {0, "\0\0\1\0", 4, "a Windows icon"},
        {0, "\0\0\2\0", 4, "a Windows cursor"},
        {0, "gimp xcf", 8, "a GIMP document"},
        {0, "PK\3\4", 4, "a ZIP archive"},
        {0, "\x1F\x8B", 2, "a gzip archive"},
        {0, "\x1A\x45\xDF\xA3", 4, "a Matroska or WebM video"},
        {0, "RIFF", 4, "a RIFF file that is not a WebP picture"},
        {4, "ftyp", 4, "a video or another ISO media file"},
        {0, "\x89PNG", 4, "a damaged PNG picture"},
    };
    for (const Signature &s : signatures)
        if (startsAt(b, s.at, s.bytes, s.length))
            return QString::fromLatin1(s.what);
    // The portable maps: P1 to P7 and a blank.
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' &&
        QByteArrayView(" \t\r\n").contains(b[2]))
        return QStringLiteral("a portable pixmap (PBM, PGM, PPM or PAM)");
    // Trimming and lower case let leading blanks and capitals match. An XML file counts as SVG
    // only if the tag comes within its first 512 bytes.
    const QByteArray head = b.left(512).trimmed().toLower();
    if (head.startsWith("<svg") || (head.startsWith("<?xml") && head.contains("<svg")))
        return QStringLiteral("an SVG drawing");
    if (head.startsWith("<!doctype html") || head.startsWith("<html"))
        return QStringLiteral("a web page");
    return std::nullopt;
}

} // namespace PictureKinds
