#include "imagefiles/EmbeddedImageScan.h"

#include "imagefiles/ImageContainer.h"
#include "imagefiles/TiffFieldTypes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace EmbeddedImageScan {

namespace {

constexpr int kMaxBlocks = 65536;
constexpr int kMaxIfds = 64;
// A block inflated for the search is never larger than the metadata the reader admits.
constexpr qsizetype kMaxInflated = 16 * 1024 * 1024;
// Candidates one search decodes before it takes the block for a picture.
constexpr int kMaxDecodes = 16;
// A candidate stating more pixels than this is taken for a picture without decoding it.
constexpr qint64 kMaxCheckedPixels = 4096 * 4096;

// Neither rd16 nor rd32 checks bounds; the caller must have made sure that the bytes exist.
quint16 rd16(const QByteArray &b, qsizetype at, bool little)
{
    return little ? qFromLittleEndian<quint16>(b.constData() + at)
                  : qFromBigEndian<quint16>(b.constData() + at);
}
quint32 rd32(const QByteArray &b, qsizetype at, bool little)
{
    return little ? qFromLittleEndian<quint32>(b.constData() + at)
                  : qFromBigEndian<quint32>(b.constData() + at);
}

bool isTiffHeader(const QByteArray &b, qsizetype at)
{
    // The header takes 8 bytes: byte order, the number 42 and the first directory's offset. The
    // explicit length 4 keeps the NUL byte, at which a plain C string would end.
    return at + 8 <= b.size() &&
           (b.mid(at, 4) == QByteArray("II*\0", 4) || b.mid(at, 4) == QByteArray("MM\0*", 4));
}

// A TIFF structure whose first directory describes pixels of its own (strips or tiles): an
// image, unlike the EXIF block's own TIFF structure.
bool tiffHoldsPixels(const QByteArray &b, qsizetype at)
{
    if (!isTiffHeader(b, at))
        return false;
    const bool little = b[at] == 'I';
    // TIFF offsets count from the header, not from the start of the block, so `at` is added. A
    // directory inside the 8 header bytes is refused.
    const qsizetype ifd = at + rd32(b, at + 4, little);
    if (ifd < at + 8 || ifd + 2 > b.size())
        return false;
    const int entries = rd16(b, ifd, little);
    // The whole table of 12-byte entries has to fit, which is what allows the loop below to read
    // without further checks.
    if (entries == 0 || ifd + 2 + qsizetype(entries) * 12 > b.size())
        return false;
    bool width = false, pixels = false;
    for (int i = 0; i < entries; ++i) {
        // Only the tag numbers matter: ImageWidth together with StripOffsets or TileOffsets marks
        // an image.
        const quint16 tag = rd16(b, ifd + 2 + qsizetype(i) * 12, little);
        width |= tag == 0x0100;
        pixels |= tag == 0x0111 || tag == 0x0144;
    }
    return width && pixels;
}

// Whether `literal` stands at `at` (without letter case for `anyCase`), without copying.
bool literalAt(const QByteArray &b, qsizetype where, const char *literal, bool anyCase = false)
{
    // strlen ends at a NUL, so a literal must not contain one. With anyCase only the data is
    // lowered, so the literal has to be given in lower case.
    const qsizetype length = qsizetype(std::strlen(literal));
    if (where + length > b.size())
        return false;
    for (qsizetype k = 0; k < length; ++k) {
        char c = b[where + k];
        if (anyCase && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != literal[k])
            return false;
    }
    return true;
}

bool isBase64Char(char c)
{
    // Padding and line breaks count as part of the run, so wrapped base64 is taken as one piece;
    // Qt's decoder skips the breaks.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=' || c == '\n' || c == '\r' || c == ' ';
}

bool isHexChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
           c == '\n' || c == '\r' || c == ' ';
}

QByteArray runFrom(const QByteArray &b, qsizetype at, bool (*inRun)(char), qsizetype limit)
{
    // Stops at the first character outside the set, at the end of the data or after `limit`
    // characters, so the copy stays bounded.
    qsizetype end = at;
    while (end < b.size() && end - at < limit && inRun(b[end]))
        ++end;
    return b.mid(at, end - at);
}

// Whether the bytes at `at` decode to a picture: a signature alone is no picture (a colour table
// may hold the bytes of a JPEG start marker). A header stating more pixels than is worth
// decoding counts as a picture.
bool decodes(const QByteArray &b, qsizetype at, const char *format)
{
    QByteArray view = QByteArray::fromRawData(b.constData() + at, b.size() - at);
    QBuffer buffer(&view);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    if (qint64(size.width()) * size.height() > kMaxCheckedPixels)
        return true;
    QImage image;
    return reader.read(&image) && !image.isNull();
}

// What one search has left to try before it takes the block for a picture.
struct Tries
{
    int left = kMaxDecodes;
};

// The first image in `b`, raw or spelt out as text.
std::optional<QString> first(const QByteArray &b, const QByteArray &allowed, int depth,
                             Tries &tries)
{
    const char *data = b.constData();
    const qsizetype size = b.size();
    // A candidate that decodes is a picture; one that does not is passed over, up to a number
    // of them, past which the block is taken for a picture rather than searched without end.
    const auto candidate = [&](qsizetype at, const char *format) {
        return --tries.left < 0 || decodes(b, at, format);
    };
    for (qsizetype i = 0; i + 3 < size; ++i) {
        const char c = data[i];
        if (c == '\xFF' && data[i + 1] == '\xD8' && data[i + 2] == '\xFF' &&
            quint8(data[i + 3]) >= 0xC0) {
            if (!allowed.isEmpty() && b.mid(i, allowed.size()) == allowed) {
                i += allowed.size() - 1;
                continue;
            }
            if (candidate(i, "jpeg"))
                return QStringLiteral("a JPEG image at byte %1").arg(i);
            continue;
        }
        if (c == '\x89' && literalAt(b, i, "\x89PNG\r\n\x1a\n")) {
            if (candidate(i, "png"))
                return QStringLiteral("a PNG image at byte %1").arg(i);
            continue;
        }
        if ((c == 'I' || c == 'M') && tiffHoldsPixels(b, i)) {
            if (candidate(i, "tiff"))
                return QStringLiteral("a TIFF image at byte %1").arg(i);
            continue;
        }
        if (depth > 0)
            continue;
        // Text forms: base64 of the three signatures, and hexadecimal digits.
        if ((c == '/' && literalAt(b, i, "/9j/")) || (c == 'i' && literalAt(b, i, "iVBORw0KGgo")) ||
            (c == 'S' && literalAt(b, i, "SUkqA")) || (c == 'T' && literalAt(b, i, "TU0AK"))) {
            const QByteArray decoded =
                QByteArray::fromBase64(runFrom(b, i, isBase64Char, kMaxInflated));
            if (auto inner = first(decoded, allowed, depth + 1, tries))
                return QStringLiteral("base64 text at byte %1 holding %2").arg(i).arg(*inner);
        }
        if ((c == 'f' || c == 'F' || c == '8' || c == '4') &&
            (literalAt(b, i, "ffd8ff", true) || literalAt(b, i, "89504e47", true) ||
             literalAt(b, i, "49492a00", true) || literalAt(b, i, "4d4d002a", true))) {
            QByteArray digits = runFrom(b, i, isHexChar, 2 * kMaxInflated);
            digits.replace('\n', "").replace('\r', "").replace(' ', "");
            const QByteArray decoded = QByteArray::fromHex(digits);
            if (auto inner = first(decoded, allowed, depth + 1, tries))
                return QStringLiteral("hexadecimal text at byte %1 holding %2").arg(i).arg(*inner);
        }
    }
    return std::nullopt;
}

std::optional<QString> first(const QByteArray &b, const QByteArray &allowed)
{
    Tries tries;
    return first(b, allowed, 0, tries);
}

void search(QList<Finding> &findings, Part part, const QByteArray &block, const QString &where,
            const QByteArray &allowed = {})
{
    if (const auto found = first(block, allowed))
        findings.append({part, QStringLiteral("%1 in %2").arg(*found, where)});
}

// ---- JPEG ----

// Where a walk over a JPEG's segments stopped.
enum class Walk
{
    PartEnd,  // at the end of the bytes, between two segments
    Finished, // at the end marker or the end of the file
    Broken,   // at bytes that are no segment
};

// The segments of `b` from `at` on, searched; `at` is left where the walk stopped (at the end
// marker when it met one).
Walk walkJpeg(const QByteArray &b, qsizetype &at, const QByteArray &allowed,
              QList<Finding> &findings)
{
    const qsizetype size = b.size();
    const char *data = b.constData();
    for (int blocks = 0; blocks < kMaxBlocks && at + 4 <= size; ++blocks) {
        if (quint8(b[at]) != 0xFF)
            return Walk::Broken;
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return Walk::Finished;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qsizetype length = qFromBigEndian<quint16>(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            return Walk::Broken;
        if (marker == 0xDA) {
            // The picture itself: skip its entropy-coded data to the next marker.
            at += 2 + length;
            while (at + 1 < size) {
                const void *ff = std::memchr(data + at, 0xFF, size_t(size - 1 - at));
                if (!ff) {
                    at = size - 1;
                    break;
                }
                at = static_cast<const char *>(ff) - data;
                const quint8 next = quint8(data[at + 1]);
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                    break;
                ++at;
            }
            continue;
        }
        const QByteArray body = b.mid(at + 4, length - 2);
        if (marker >= 0xE0 && marker <= 0xEF) {
            if (marker == 0xE1 && body.startsWith(QByteArray("Exif\0", 5)))
                search(findings, Part::Exif, body.mid(6), QStringLiteral("the EXIF block"),
                       allowed);
            else if (marker == 0xE1 && body.startsWith("http://ns.adobe.com/x"))
                search(findings, Part::Xmp, body, QStringLiteral("the XMP block"));
            else if (marker == 0xE2 && body.startsWith(QByteArray("ICC_PROFILE\0", 12)))
                search(findings, Part::Icc, body.mid(14), QStringLiteral("the ICC profile"));
            else if (marker == 0xED)
                search(findings, Part::Iptc, body, QStringLiteral("the IPTC block"));
            else if (marker != 0xE0 || !body.startsWith(QByteArray("JFIF\0", 5)))
                search(findings, Part::Other, body,
                       QStringLiteral("an APP%1 segment").arg(marker - 0xE0));
            else if (body.size() > 14)
                search(findings, Part::Other, body.mid(14), QStringLiteral("the JFIF header"));
        } else if (marker == 0xFE) {
            search(findings, Part::Other, body, QStringLiteral("a comment"));
        }
        at += 2 + length;
    }
    return at == size ? Walk::PartEnd : Walk::Finished;
}

void scanJpeg(const QByteArray &b, const QByteArray &allowed, QList<Finding> &findings)
{
    qsizetype at = 2;
    if (walkJpeg(b, at, allowed, findings) == Walk::Broken)
        return;
    // A file goes on after its end marker: whatever follows is not the picture.
    if (at + 2 < b.size())
        search(findings, Part::Other, b.mid(at + 2), QStringLiteral("the data after the picture"));
}

// A JPEG written in parts that each start a segment: the walk goes on from part to part, so no
// joined copy is made. False when the walk stopped inside a part before the last: the parts are
// then searched joined, and `findings` is to be dropped.
bool scanJpegParts(const QList<QByteArray> &parts, const QByteArray &allowed,
                   QList<Finding> &findings)
{
    qsizetype at = 2;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        const Walk walk = walkJpeg(part, at, allowed, findings);
        if (i + 1 == parts.size()) {
            if (walk != Walk::Broken && at + 2 < part.size())
                search(findings, Part::Other, part.mid(at + 2),
                       QStringLiteral("the data after the picture"));
            return true;
        }
        // A segment cut between two parts, or the end of the picture before the last part.
        if (walk != Walk::PartEnd)
            return false;
        at = 0;
    }
    return true;
}

// ---- PNG ----

// The bytes of an exiv2 raw profile: "\n<name>\n<length>\n<hexadecimal lines>".
QByteArray rawProfileBytes(const QByteArray &text)
{
    // Finds the third line break, each search starting behind the previous one. In
    // "\nexif\n4\nffd8ffe0" the breaks are at 0, 5 and 7, so the digits start at 8 and give FF D8
    // FF E0. Text without three breaks is returned as it is and still gets searched.
    qsizetype at = 0;
    for (int line = 0; line < 3 && at >= 0; ++line)
        at = text.indexOf('\n', at + (line == 0 ? 0 : 1));
    if (at < 0)
        return text;
    QByteArray digits = text.mid(at + 1);
    digits.replace('\n', "").replace('\r', "").replace(' ', "");
    return QByteArray::fromHex(digits);
}

void scanPng(const QByteArray &b, QList<Finding> &findings)
{
    // The signature takes 8 bytes. A chunk adds 12 to its data: length, type and checksum, 4 bytes
    // each.
    qsizetype at = 8;
    const qsizetype size = b.size();
    for (int blocks = 0; blocks < kMaxBlocks && at + 12 <= size; ++blocks) {
        const quint32 length = qFromBigEndian<quint32>(b.constData() + at);
        const QByteArray type = b.mid(at + 4, 4);
        // Subtracting from the size, instead of adding the length to the position, keeps the sum
        // from overflowing; the loop condition keeps the right side from going below zero.
        if (qsizetype(length) > size - at - 12)
            return;
        const qsizetype dataAt = at + 8;
        // Moved on before the chunk is examined, so each `continue` below already points at the
        // next chunk, and after IEND the position is where trailing data would begin.
        at += 12 + qsizetype(length);
        // The pixels themselves and small chunks that describe size, colour or transparency are
        // not searched.
        if (type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "tRNS" ||
            type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "pHYs" ||
            type == "sBIT" || type == "bKGD")
            continue;
        if (type == "IEND")
            break;
        const QByteArray data = b.mid(dataAt, length);
        const QString where = QStringLiteral("the %1 chunk").arg(QString::fromLatin1(type));
        if (type == "iCCP") {
            // The profile's name ends with a NUL, then comes one byte for the compression method,
            // then the compressed data. If it can't be inflated, the chunk is searched as it
            // stands.
            const qsizetype nul = data.indexOf('\0');
            const auto profile = ImageContainer::inflateBounded(data.mid(nul + 2), kMaxInflated);
            search(findings, Part::Icc, profile.value_or(data), where);
            continue;
        }
        if (type == "eXIf") {
            search(findings, Part::Exif, data, where);
            continue;
        }
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            // Without a NUL the index is -1: the keyword stays empty and the text becomes the
            // whole chunk.
            const qsizetype nul = data.indexOf('\0');
            const QByteArray keyword = data.left(std::max<qsizetype>(0, nul));
            QByteArray text = data.mid(nul + 1);
            if (type == "zTXt") {
                text =
                    ImageContainer::inflateBounded(data.mid(nul + 2), kMaxInflated).value_or(data);
            } else if (type == "iTXt" && nul + 3 <= data.size()) {
                // After the keyword's NUL come a compression flag, a method byte, the language and
                // the translated keyword, both ended by a NUL, then the text. For "K", NUL, flag,
                // method, "en", NUL, NUL the field goes from 4 to 7 to 8. A missing NUL sets it to
                // 0, which ends the loop and takes the whole chunk.
                const bool compressed = data[nul + 1] != 0;
                qsizetype field = nul + 3;
                for (int skip = 0; skip < 2 && field > 0; ++skip)
                    field = data.indexOf('\0', field) + 1;
                text = data.mid(std::max<qsizetype>(field, 0));
                if (compressed)
                    text = ImageContainer::inflateBounded(text, kMaxInflated).value_or(data);
            }
            // The keyword tells which metadata the text holds; one not listed here remains Other
            // but is searched all the same.
            Part part = Part::Other;
            if (keyword == "XML:com.adobe.xmp" || keyword == "Raw profile type xmp")
                part = Part::Xmp;
            else if (keyword == "Raw profile type exif" || keyword == "Raw profile type APP1")
                part = Part::Exif;
            else if (keyword == "Raw profile type iptc")
                part = Part::Iptc;
            search(findings, part, keyword.startsWith("Raw profile") ? rawProfileBytes(text) : text,
                   where);
            continue;
        }
        search(findings, Part::Other, data, where);
    }
    if (at < size)
        search(findings, Part::Other, b.mid(at), QStringLiteral("the data after the picture"));
}

// ---- TIFF ----

void scanTiffIfd(const QByteArray &b, bool little, qsizetype ifd, Part part, int depth,
                 QList<Finding> &findings, int &visited)
{
    while (ifd > 0 && ifd + 2 <= b.size() && visited < kMaxIfds) {
        ++visited;
        const int entries = rd16(b, ifd, little);
        if (ifd + 2 + qsizetype(entries) * 12 + 4 > b.size())
            return;
        for (int i = 0; i < entries; ++i) {
            const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
            const quint16 tag = rd16(b, entry, little);
            const quint16 type = rd16(b, entry + 2, little);
            const qint64 count = rd32(b, entry + 4, little);
            const qint64 bytes = count * tiffTypeBytes(type);
            // Where the main picture's pixels lie: not metadata.
            if (tag == 0x0111 || tag == 0x0117 || tag == 0x0144 || tag == 0x0145)
                continue;
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
                scanTiffIfd(b, little, rd32(b, entry + 8, little), Part::Exif, depth + 1, findings,
                            visited);
                continue;
            }
            if (tag == 0x014A) {
                findings.append({Part::Other, QStringLiteral("a sub-image of the TIFF")});
                continue;
            }
            if (bytes <= 4)
                continue;
            const qint64 offset = rd32(b, entry + 8, little);
            if (offset < 0 || offset > b.size() || bytes > b.size() - offset)
                continue;
            const QByteArray data = b.mid(offset, bytes);
            const QString where = QStringLiteral("TIFF tag %1").arg(tag);
            if (tag == 700)
                search(findings, Part::Xmp, data, where);
            else if (tag == 33723 || tag == 34377)
                search(findings, Part::Iptc, data, where);
            else if (tag == 34675)
                search(findings, Part::Icc, data, where);
            else
                search(findings, part, data, where);
        }
        const qsizetype next = rd32(b, ifd + 2 + qsizetype(entries) * 12, little);
        if (depth == 0 && next != 0) {
            findings.append({Part::Other, QStringLiteral("a further page of the TIFF")});
            return;
        }
        if (depth > 0)
            return;
        ifd = next;
    }
}

void scanTiff(const QByteArray &b, QList<Finding> &findings)
{
    if (!isTiffHeader(b, 0))
        return;
    const bool little = b[0] == 'I';
    int visited = 0;
    // The first directory holds the picture's own tags and the EXIF entries of its first IFD.
    scanTiffIfd(b, little, rd32(b, 4, little), Part::Exif, 0, findings, visited);
}

} // namespace

std::optional<QString> findImage(const QByteArray &bytes, const QByteArray &allowed)
{
    return first(bytes, allowed);
}

// Only the JPEG walker receives the thumbnail to exempt. A format without a walker returns an
// empty list.
QList<Finding> scan(const QByteArray &file, ImageFileFormat format,
                    const QByteArray &allowedThumbnail)
{
    QList<Finding> findings;
    switch (format) {
    case ImageFileFormat::JPEG:
        scanJpeg(file, allowedThumbnail, findings);
        break;
    case ImageFileFormat::PNG:
        scanPng(file, findings);
        break;
    case ImageFileFormat::TIFF:
        scanTiff(file, findings);
        break;
    case ImageFileFormat::BMP:
    case ImageFileFormat::GIF:
        break;
    }
    return findings;
}

QList<Finding> scan(const QList<QByteArray> &parts, ImageFileFormat format,
                    const QByteArray &allowedThumbnail)
{
    if (parts.size() == 1)
        return scan(parts.first(), format, allowedThumbnail);
    if (format == ImageFileFormat::JPEG) {
        QList<Finding> findings;
        if (scanJpegParts(parts, allowedThumbnail, findings))
            return findings;
    }
    // Parts that do not start segments.
    QByteArray joined;
    for (const QByteArray &part : parts)
        joined += part;
    return scan(joined, format, allowedThumbnail);
}

QString partName(Part part)
{
    // Without a default label, a compiler can warn when a new Part has no name here.
    switch (part) {
    case Part::Exif:
        return QStringLiteral("EXIF");
    case Part::Xmp:
        return QStringLiteral("XMP");
    case Part::Iptc:
        return QStringLiteral("IPTC");
    case Part::Icc:
        return QStringLiteral("ICC profile");
    case Part::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace EmbeddedImageScan
