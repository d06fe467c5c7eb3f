/*
 * Recognises an image file by its first bytes and walks its container without decoding pixels.
 * sniff() names the format, and walk() hands the bytes to that format's walker. The walker fills
 * one Walk with two byte sequences, one for the pixel decoder and one for the metadata parser,
 * plus facts such as resolution and notes on what was dropped. The sequences are ranges of the
 * input, with a few bytes put in where a header, a count or an end marker must change. The walkers
 * rely on the signature being there, so walk() expects a format that fits the bytes, as sniff()
 * reports it.
 */
#include "imagefiles/ImageContainer.h"

#include "imagefiles/FileText.h"
#include "imagefiles/PixelAspect.h"

#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace ImageContainer {

namespace {

// Bounds the turns of each walker's outer loop, so a file of countless tiny blocks still ends the
// walk. In walkScans() and walkPng() reaching it counts as running out of file and sets endsEarly.
constexpr int kMaxBlocks = 65536;
constexpr double kInchesPerMetre = 0.0254;
constexpr double kCentimetresPerInch = 2.54;

// Through a view: an empty array's constData() is a shared one-byte array, which an
// instrumented build's bounds analysis follows into every read at an offset.
quint16 be16(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<quint16>(QByteArrayView(b).data() + at);
}
// Like the other three readers, this checks no bounds: the caller must already know that the bytes
// from `at` on exist.
quint32 be32(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<quint32>(QByteArrayView(b).data() + at);
}
quint16 le16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(QByteArrayView(b).data() + at);
}
quint32 le32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(QByteArrayView(b).data() + at);
}

// The length is passed because several prefixes contain zero bytes, where a C string would stop. A
// prefix that would run past the end does not match, so short input needs no check by the caller.
bool startsAt(const QByteArray &bytes, qsizetype at, const char *prefix, qsizetype length)
{
    return at >= 0 && at + length <= bytes.size() &&
           std::equal(prefix, prefix + length, bytes.constData() + at);
}

// Both axes must be positive; otherwise there is no resolution at all, not half of one.
std::optional<QPointF> positiveDpi(double x, double y)
{
    if (x > 0 && y > 0)
        return QPointF(x, y);
    return std::nullopt;
}

// Kilobytes are rounded up, so a block that holds anything does not read as 0 KB: 1 byte gives 1
// KB, 1025 bytes give 2 KB. From 1,048,576 bytes on the text is in megabytes, so 1,572,864 bytes
// give 1.5 MB.
QString sizeText(qsizetype bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

QString tooLarge(const char *what, qsizetype size, qsizetype cap)
{
    return QStringLiteral("%1 of %2 left out: larger than the %3 read")
        .arg(QLatin1String(what), sizeText(size), sizeText(cap));
}

// ---- JPEG ----------------------------------------------------------------------------------

struct Segment
{
    // The code after the 0xFF. Kept beside `kind` because walkJpeg() later needs it to tell frame
    // headers from the tables that share the Frame kind.
    quint8 marker = 0;
    qsizetype start = 0;  // of the 0xFF byte
    qsizetype length = 0; // whole segment, marker included
    enum Kind
    {
        Frame, // what the decoder needs
        Jfif,
        Exif,
        Xmp,
        XmpExtension,
        Icc,
        Photoshop,
        Adobe,
        LeftOut // comments and application blocks nobody here reads
    } kind = Frame;
};

// 0xC0 to 0xCF are frame headers but for three: 0xC4 holds Huffman tables, 0xC8 is reserved and
// 0xCC holds arithmetic coding conditions.
bool isStartOfFrame(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// `body` is the first byte after the two length bytes. Application markers are shared by many
// writers, so the marker alone does not decide: 0xE1 is EXIF, XMP or neither, depending on the
// signature at `body`.
Segment::Kind classify(const QByteArray &b, qsizetype body, quint8 marker)
{
    switch (marker) {
    case 0xE0:
        return startsAt(b, body, "JFIF\0", 5) ? Segment::Jfif : Segment::LeftOut;
    case 0xE1:
        if (startsAt(b, body, "Exif\0", 5))
            return Segment::Exif;
        if (startsAt(b, body, "http://ns.adobe.com/xap/1.0/\0", 29))
            return Segment::Xmp;
        if (startsAt(b, body, "http://ns.adobe.com/xmp/extension/\0", 35))
            return Segment::XmpExtension;
        return Segment::LeftOut;
    case 0xE2:
        return startsAt(b, body, "ICC_PROFILE\0", 12) ? Segment::Icc : Segment::LeftOut;
    case 0xED:
        return startsAt(b, body, "Photoshop 3.0\0", 14) ? Segment::Photoshop : Segment::LeftOut;
    case 0xEE:
        return startsAt(b, body, "Adobe", 5) ? Segment::Adobe : Segment::LeftOut;
    case 0xFE:
        return Segment::LeftOut;
    // Application markers without a case above are dropped. Other markers, quantisation and
    // Huffman tables among them, count as Frame, so one that is unknown here still reaches the
    // decoder.
    default:
        return marker >= 0xE0 && marker <= 0xEF ? Segment::LeftOut : Segment::Frame;
    }
}

// From the first scan on: whether the end-of-image marker comes, and whether the frame is
// progressive (the frame header may follow tables that come after the first scan's marker).
void walkScans(const QByteArray &b, qsizetype at, Walk &walk)
{
    const qsizetype size = b.size();
    // A turn handles one stray byte, one marker without a length or one segment; `at` starts on
    // the first scan's marker. The return at the end-of-image marker is the one good way out, and
    // a break leads to endsEarly below.
    for (int blocks = 0; blocks < kMaxBlocks; ++blocks) {
        if (at + 1 >= size)
            break;
        if (quint8(b[at]) != 0xFF) {
            ++at;
            continue;
        }
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return; // end of image
        // These stand alone, with no length field: a stuffed zero, 0x01 and the restart markers.
        // Reading a length here would jump to a false position.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            break;
        const qsizetype length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > size)
            break;
        // Progressive frames are 0xC2, 0xC6, 0xCA and 0xCE, whose two low bits are 10. The "or"
        // keeps a progressive frame that was seen earlier.
        if (isStartOfFrame(marker))
            walk.progressive = walk.progressive || (marker & 0x03) == 0x02;
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        // Only a scan header is followed by compressed data, which has no stated length. The loop
        // below steps through it and stops on the 0xFF of the next real marker, which the next
        // turn then reads.
        ++walk.scans;
        // Entropy-coded data: a 0xFF in it is followed by 0x00 or a restart marker.
        while (at + 1 < size) {
            if (quint8(b[at]) == 0xFF) {
                const quint8 next = quint8(b[at + 1]);
                // A second 0xFF is a fill byte. Stepping over just one byte lets it open the next
                // pair, so in FF FF D9 the end marker is still found.
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF)
                    break;
            }
            ++at;
        }
    }
    walk.endsEarly = true;
}

// One part of an extended XMP packet: its GUID, the whole packet's length, this part's offset
// and the part itself.
void addExtendedXmp(const QByteArray &b, const Segment &s, Walk &walk)
{
    // Marker and segment length (4), signature (35), GUID (32), whole length (4) and offset (4):
    // 79 bytes before the part's own data.
    constexpr qsizetype kHeader = 4 + 35 + 32 + 4 + 4;
    if (s.length < kHeader)
        return;
    const qsizetype at = s.start + 4 + 35;
    const QByteArray guid = b.mid(at, 32);
    const qsizetype whole = be32(b, at + 32);
    const qsizetype offset = be32(b, at + 36);
    const QByteArray part = b.mid(s.start + kHeader, s.length - kHeader);
    // The cap comes before the allocation below, whose size is the file's own number. The last
    // test keeps the copy inside the packet: 100 bytes at offset 950 of a 1000-byte packet are
    // refused, since 100 > 50.
    if (whole > kMaxXmpBytes || offset > whole || part.size() > whole - offset)
        return;
    QByteArray &packet = walk.extendedXmp[guid];
    // The first part to arrive makes the packet at full size, filled with zeros, so parts may come
    // in any order and a part that never comes leaves zeros.
    if (packet.isEmpty())
        packet = QByteArray(whole, '\0');
    // Parts with one GUID must agree on the whole length. When they differ their offsets no longer
    // fit one packet, so what was gathered is dropped.
    if (packet.size() != whole) {
        walk.extendedXmp.remove(guid);
        return;
    }
    std::copy(part.cbegin(), part.cend(), packet.begin() + offset);
}

// Works in three steps: list the segments up to the first scan, add up each metadata kind against
// its cap, then give each segment to the decoder, the metadata parser, both or neither. The sums
// must be complete before anything is appended, because XMP, ICC and IPTC are each kept or dropped
// as a whole.
void walkJpeg(const QByteArray &b, Walk &walk)
{
    const qsizetype size = b.size();
    QList<Segment> segments;
    qsizetype at = 2;
    qsizetype scanStart = -1;
    for (int blocks = 0; blocks < kMaxBlocks && at < size; ++blocks) {
        if (quint8(b[at]) != 0xFF)
            break; // not a marker where one belongs
        while (at < size && quint8(b[at]) == 0xFF)
            ++at; // fill bytes
        if (at >= size)
            break;
        const quint8 marker = quint8(b[at]);
        ++at;
        // `at` is now past the marker code, so at - 2 is the last 0xFF before it, and extra fill
        // bytes stay out of the segment.
        const qsizetype markerAt = at - 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9)
            break;
        if (at + 2 > size)
            break;
        const qsizetype length = be16(b, at);
        if (length < 2 || at + length > size)
            break; // a segment longer than the file: the header is cut
        if (marker == 0xDA) {
            // Not listed as a segment: from here to the end of the file the decoder gets one
            // unbroken range, including comments and application blocks that stand after this
            // point.
            scanStart = markerAt;
            break;
        }
        // Frame markers from 0xC9 up are arithmetic coded, those below use Huffman codes.
        if (isStartOfFrame(marker))
            walk.arithmetic = marker >= 0xC9;
        Segment segment;
        segment.marker = marker;
        segment.start = markerAt;
        segment.length = 2 + length;
        segment.kind = classify(b, at + 2, marker);
        // Counted from the length field at `at`: two length bytes, one of precision, two each of
        // height and width, then the number of components at + 7.
        if (isStartOfFrame(marker) && length >= 8) {
            walk.jpegComponents = quint8(b[at + 7]);
            walk.progressive = (marker & 0x03) == 0x02;
        }
        // The units byte decides what the two densities mean: 1 is per inch, 2 per centimetre, and
        // 0 gives only a ratio, which goes to `aspect` instead. 28 per centimetre become 28 * 2.54
        // = 71.12 dpi.
        if (segment.kind == Segment::Jfif && length >= 16) {
            const int units = quint8(b[at + 9]);
            const double x = be16(b, at + 10);
            const double y = be16(b, at + 12);
            if (units == 1)
                walk.dpi = positiveDpi(x, y);
            else if (units == 2)
                walk.dpi = positiveDpi(x * kCentimetresPerInch, y * kCentimetresPerInch);
            else if (units == 0)
                walk.aspect = PixelAspect::reduced(qint64(x), qint64(y));
        }
        segments.append(segment);
        at += length;
    }

    qsizetype xmp = 0, icc = 0, iptc = 0;
    for (const Segment &s : segments) {
        if (s.kind == Segment::Xmp || s.kind == Segment::XmpExtension)
            xmp += s.length;
        else if (s.kind == Segment::Icc)
            icc += s.length;
        else if (s.kind == Segment::Photoshop)
            iptc += s.length;
    }
    // A 16-bit length keeps one segment below 64 KB, so large profiles and packets span several.
    // That is why the caps apply to sums; these count the segment headers too.
    const bool keepXmp = xmp <= kMaxXmpBytes;
    const bool keepIcc = icc <= kMaxIccBytes;
    const bool keepIptc = iptc <= kMaxIptcBytes;
    if (!keepXmp)
        walk.leftOut << tooLarge("The XMP block", xmp, kMaxXmpBytes);
    if (!keepIcc)
        walk.leftOut << tooLarge("The ICC profile", icc, kMaxIccBytes);
    if (!keepIptc)
        walk.leftOut << tooLarge("The IPTC block", iptc, kMaxIptcBytes);

    walk.forDecoder.appendRange(0, 2);
    walk.forMetadata.appendRange(0, 2);
    for (const Segment &s : segments) {
        switch (s.kind) {
        case Segment::Frame:
        case Segment::Jfif:
        case Segment::Adobe:
            walk.forDecoder.appendRange(s.start, s.length);
            // Of the segments in this group the metadata parser gets just the frame header, which
            // states the image size; tables, JFIF and Adobe go to the decoder alone.
            if (isStartOfFrame(s.marker))
                walk.forMetadata.appendRange(s.start, s.length);
            break;
        case Segment::Icc:
            if (keepIcc) {
                walk.forDecoder.appendRange(s.start, s.length);
                walk.forMetadata.appendRange(s.start, s.length);
            }
            break;
        case Segment::Exif:
            walk.forMetadata.appendRange(s.start, s.length);
            break;
        case Segment::Xmp:
            if (keepXmp)
                walk.forMetadata.appendRange(s.start, s.length);
            break;
        case Segment::Photoshop:
            if (keepIptc)
                walk.forMetadata.appendRange(s.start, s.length);
            break;
        case Segment::XmpExtension:
            if (keepXmp)
                addExtendedXmp(b, s, walk);
            break;
        case Segment::LeftOut:
            break;
        }
    }
    // The metadata copy holds no scan, so the end-of-image marker follows its last header
    // directly.
    walk.forMetadata.appendBytes(QByteArray("\xFF\xD9", 2));
    // No scan was found: the headers gathered so far stay in both sequences, and the flags tell
    // the caller that there are no pixels behind them.
    if (scanStart < 0) {
        walk.hasImageData = false;
        walk.endsEarly = true;
        return;
    }
    walk.forDecoder.appendRange(scanStart, size - scanStart);
    walk.imageDataBytes = size - scanStart;
    // Adds only facts to `walk`; the decoder's range is already complete.
    walkScans(b, scanStart, walk);
}

// ---- PNG -----------------------------------------------------------------------------------

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // A chunk is length, type, data and checksum, with big-endian numbers. The length counts the
    // data alone, while the checksum covers type and data. `type` must be exactly four bytes.
    QByteArray chunk(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type;
    chunk += data;
    quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    QByteArray tail(4, Qt::Uninitialized);
    qToBigEndian<quint32>(crc, tail.data());
    return chunk + tail;
}

// Keywords of the text chunks the metadata parser reads.
bool isMetadataKeyword(const QByteArray &keyword)
{
    return keyword == "XML:com.adobe.xmp" || keyword == "Raw profile type exif" ||
           keyword == "Raw profile type APP1" || keyword == "Raw profile type iptc" ||
           keyword == "Raw profile type xmp";
}

// Has to sort the keywords as blockName() does, or a note would name one block with the limit of
// another. What is left after XMP and IPTC, the "exif" and "APP1" profiles, gets the EXIF cap.
qsizetype capForKeyword(const QByteArray &keyword)
{
    if (keyword == "XML:com.adobe.xmp" || keyword == "Raw profile type xmp")
        return kMaxXmpBytes;
    if (keyword == "Raw profile type iptc")
        return kMaxIptcBytes;
    return kMaxExifBytes;
}

const char *blockName(const QByteArray &keyword)
{
    if (keyword == "XML:com.adobe.xmp" || keyword == "Raw profile type xmp")
        return "The XMP block";
    if (keyword == "Raw profile type iptc")
        return "The IPTC block";
    return "The EXIF block";
}

// The text a tEXt, zTXt or iTXt chunk holds, inflated within `limit` (its raw profiles are
// hexadecimal, two characters a byte); nothing when it is larger or damaged.
std::optional<qsizetype> textSize(const QByteArray &type, const QByteArray &data, qsizetype limit)
{
    // The keyword ends at the first zero byte; a chunk without one is damaged.
    const qsizetype nul = data.indexOf('\0');
    if (nul < 0)
        return std::nullopt;
    if (type == "tEXt")
        return data.size() - nul - 1 <= limit ? std::optional(data.size() - nul - 1) : std::nullopt;
    if (type == "zTXt") {
        // One byte after the zero names the compression method, so the compressed text starts at
        // nul + 2.
        const auto text = inflateBounded(data.mid(nul + 2), limit);
        return text ? std::optional<qsizetype>(text->size()) : std::nullopt;
    }
    // iTXt: keyword, compression flag and method, language tag, translated keyword, text.
    if (nul + 3 > data.size())
        return std::nullopt;
    const bool compressed = data[nul + 1] != 0;
    qsizetype at = nul + 3;
    // Skips the language tag and the translated keyword, each ended by a zero byte. Either may be
    // empty, which moves `at` by one.
    for (int field = 0; field < 2; ++field) {
        const qsizetype end = data.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        at = end + 1;
    }
    if (!compressed)
        return data.size() - at <= limit ? std::optional(data.size() - at) : std::nullopt;
    const auto text = inflateBounded(data.mid(at), limit);
    return text ? std::optional<qsizetype>(text->size()) : std::nullopt;
}

// Chunks the pixel decoder needs or uses for how the pixels look.
bool decoderChunk(const QByteArray &type)
{
    // iCCP is not in this list because walkPng() passes it on only after its profile has inflated
    // within the cap.
    static const char *const kept[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA",
                                       "cHRM", "sRGB", "sBIT", "bKGD", "pHYs"};
    for (const char *name : kept)
        if (type == name)
            return true;
    return false;
}

void walkPng(const QByteArray &b, Walk &walk)
{
    const qsizetype size = b.size();
    walk.forDecoder.appendRange(0, 8);
    walk.forMetadata.appendRange(0, 8);
    qsizetype at = 8;
    bool sawImageData = false;
    bool ended = false;
    for (int blocks = 0; blocks < kMaxBlocks && at + 8 <= size; ++blocks) {
        const quint32 length = be32(b, at);
        const QByteArray type = b.mid(at + 4, 4);
        // Length, type and checksum take four bytes each around the data, so a chunk with 100
        // bytes of data spans 112.
        const qsizetype total = 12 + qsizetype(length);
        // PNG allows lengths up to 2^31 - 1. The total is compared with the bytes left from this
        // chunk's start, so a chunk that passes can be read whole.
        if (length > 0x7FFFFFFFu || total > size - at) {
            const QString what = QStringLiteral("The %1 chunk at byte %2 states %3 bytes, but the "
                                                "file holds %4")
                                     .arg(FileText::escapedLatin1(type))
                                     .arg(at)
                                     .arg(length)
                                     .arg(size);
            // Before a whole IDAT has been seen nothing can be shown, so this is damage. After
            // one, the chunks read so far are kept and the code after the loop supplies the end
            // chunk.
            if (!sawImageData) {
                walk.damage = what;
                return;
            }
            walk.leftOut << what + QStringLiteral("; the rest of the file was left out");
            break;
        }
        const qsizetype dataAt = at + 8;
        if (type == "IDAT") {
            sawImageData = true;
            // The data of several IDAT chunks adds up; max() makes a negative starting value count
            // as zero.
            walk.imageDataBytes = std::max<qint64>(0, walk.imageDataBytes) + length;
        } else if (type == "IHDR" && length >= 13) {
            const int depth = quint8(b[dataAt + 8]);
            const int colourType = quint8(b[dataAt + 9]);
            // Colour types 2, 4 and 6 are RGB, grey with alpha and RGB with alpha; grey and
            // palette images have one channel. 16-bit RGB with alpha gives 16 * 4 = 64 bits.
            const int channels = colourType == 2   ? 3
                                 : colourType == 4 ? 2
                                 : colourType == 6 ? 4
                                                   : 1;
            walk.bitsPerPixel = depth * channels;
        }
        if (decoderChunk(type)) {
            walk.forDecoder.appendRange(at, total);
            if (type == "IHDR" || type == "IEND")
                walk.forMetadata.appendRange(at, total);
            // The ninth byte is the unit. With 1 the values are pixels per metre, and 2835 *
            // 0.0254 = 72.009 dpi; with 0 they give only the shape of a pixel.
            if (type == "pHYs" && length == 9 && quint8(b[dataAt + 8]) == 1)
                walk.dpi = positiveDpi(be32(b, dataAt) * kInchesPerMetre,
                                       be32(b, dataAt + 4) * kInchesPerMetre);
            else if (type == "pHYs" && length == 9 && quint8(b[dataAt + 8]) == 0)
                walk.aspect = PixelAspect::reduced(be32(b, dataAt), be32(b, dataAt + 4));
        } else if (type == "iCCP") {
            // Holds a profile name, a zero, a method byte and the compressed profile, hence nul +
            // 2. Inflating is only a test: the chunk itself is passed on as it stands.
            const QByteArray data = b.mid(dataAt, length);
            const qsizetype nul = data.indexOf('\0');
            const auto profile =
                nul < 0 ? std::nullopt : inflateBounded(data.mid(nul + 2), kMaxIccBytes);
            if (profile) {
                walk.forDecoder.appendRange(at, total);
                walk.forMetadata.appendRange(at, total);
            } else {
                walk.leftOut << QStringLiteral("The ICC profile was left out: damaged or larger "
                                               "than the %1 read")
                                    .arg(sizeText(kMaxIccBytes));
            }
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const QByteArray data = b.mid(dataAt, length);
            // indexOf() gives -1 when there is no zero byte; max() turns that into an empty
            // keyword, which is not on the list, so the chunk is dropped without a note.
            const QByteArray keyword = data.left(std::max<qsizetype>(0, data.indexOf('\0')));
            if (isMetadataKeyword(keyword)) {
                // A raw profile spells each byte as two hexadecimal characters.
                const qsizetype cap = capForKeyword(keyword);
                // With a cap of 1000 bytes a raw profile may hold 2 * 1000 + 64 = 2064 characters,
                // while plain XMP text may hold 1000.
                const qsizetype limit = keyword.startsWith("Raw") ? 2 * cap + 64 : cap;
                if (textSize(type, data, limit))
                    walk.forMetadata.appendRange(at, total);
                else
                    walk.leftOut << QStringLiteral("%1 was left out: damaged or larger than the "
                                                   "%2 read")
                                        .arg(QLatin1String(blockName(keyword)), sizeText(cap));
            }
        } else if (type.size() == 4 && type[0] >= 'A' && type[0] <= 'Z') {
            // A critical chunk this walk does not know: the decoder must see it and refuse.
            walk.forDecoder.appendRange(at, total);
        } else if (type == "eXIf") {
            if (length <= quint32(kMaxExifBytes))
                walk.forMetadata.appendRange(at, total);
            else
                walk.leftOut << tooLarge("The EXIF block", length, kMaxExifBytes);
        }
        at += total;
        if (type == "IEND") {
            ended = true;
            break;
        }
    }
    if (!sawImageData) {
        walk.hasImageData = false;
        walk.damage = QStringLiteral("The PNG holds no image data");
        return;
    }
    if (!ended) {
        // The walk stopped before IEND, so one is made and both sequences still end as a PNG must.
        walk.endsEarly = true;
        const QByteArray end = pngChunk("IEND", {});
        walk.forDecoder.appendBytes(end);
        walk.forMetadata.appendBytes(end);
    }
}

// ---- TIFF ----------------------------------------------------------------------------------

int tiffTypeSize(quint16 type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        // 0 marks an unknown type. walkTiff() then counts one byte for each value, so the entry
        // still has a size to compare with the cap.
        return 0;
    }
}

void walkTiff(const QByteArray &b, Walk &walk)
{
    const qsizetype size = b.size();
    const bool little = b[0] == 'I';
    auto u16 = [&](qsizetype at) { return little ? le16(b, at) : be16(b, at); };
    auto u32 = [&](qsizetype at) { return little ? le32(b, at) : be32(b, at); };
    const quint16 version = u16(2);
    if (version != 42) {
        // BigTIFF: decoded as it is; its metadata is not read.
        walk.forDecoder = SplicedBytes(b);
        return;
    }
    const qsizetype ifd = u32(4);
    // The first directory cannot start inside the 8-byte file header, and its two-byte entry count
    // must lie in the file.
    if (ifd < 8 || ifd + 2 > size) {
        walk.damage = QStringLiteral("The TIFF's first directory lies outside the file");
        return;
    }
    const int entries = u16(ifd);
    // An entry takes 12 bytes: tag (2), type (2), count (4) and value or offset (4). Ten entries
    // at byte 8 need 8 + 2 + 120 = 130 bytes. Once this holds, the loop can read its entries
    // without further checks.
    if (ifd + 2 + qsizetype(entries) * 12 > size) {
        walk.damage = QStringLiteral("The TIFF's first directory is cut off");
        return;
    }
    // Oversized metadata entries keep their place but state no values, so that no reader
    // allocates for them; everything else stays where it is.
    struct Patch
    {
        qsizetype at;
        const char *what;
        qsizetype bytes;
        qsizetype cap;
    };
    QList<Patch> patches;
    // The values TIFF gives these two fields when a file does not state them.
    int bitsPerSample = 1, samplesPerPixel = 1;
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        const quint16 tag = u16(entry);
        const qsizetype count = u32(entry + 4);
        const qsizetype bytes = count * std::max(1, tiffTypeSize(u16(entry + 2)));
        // The first value of a SHORT or LONG field; 0 when it is not one.
        const auto number = [&]() -> qsizetype {
            const quint16 type = u16(entry + 2);
            if (count < 1 || (type != 3 && type != 4))
                return 0;
            // Values of four bytes or fewer stand in the entry itself, larger ones at the offset
            // it gives. Bits per sample of 8, 8, 8 are three SHORTs, 6 bytes, so the first 8 is
            // read from the offset.
            if (count * tiffTypeSize(type) <= 4)
                return type == 3 ? u16(entry + 8) : u32(entry + 8);
            const qsizetype offset = u32(entry + 8);
            return offset + 4 <= size ? (type == 3 ? u16(offset) : u32(offset)) : 0;
        };
        // A LONG can state more than an int holds, so the number is limited before the cast. The
        // limits of 64 below also keep the product for bitsPerPixel at 4096 or less.
        if (tag == 259)
            walk.tiffCompression = int(std::min<qsizetype>(number(), 1 << 20));
        else if (tag == 258)
            bitsPerSample = int(std::min<qsizetype>(number(), 64));
        else if (tag == 277)
            samplesPerPixel = int(std::min<qsizetype>(number(), 64));
        const char *what = nullptr;
        qsizetype cap = 0;
        switch (tag) {
        case 700:
            what = "The XMP block";
            cap = kMaxXmpBytes;
            break;
        case 33723:
        case 34377:
            what = tag == 33723 ? "The IPTC block" : "The Photoshop block";
            cap = kMaxIptcBytes;
            break;
        case 34675:
            what = "The ICC profile";
            cap = kMaxIccBytes;
            break;
        default:
            break;
        }
        if (!what)
            continue;
        // Up to four bytes of data stand in the entry, at entry + 8. An entry is patched when its
        // data is over the cap or reaches outside the file, and the patch position, entry + 4, is
        // its count field.
        const qsizetype offset = bytes > 4 ? qsizetype(u32(entry + 8)) : entry + 8;
        if (bytes > cap || offset > size || bytes > size - offset)
            patches.append({entry + 4, what, bytes, cap});
    }
    walk.bitsPerPixel = bitsPerSample * samplesPerPixel;
    if (patches.isEmpty()) {
        walk.forDecoder = SplicedBytes(b);
    } else {
        qsizetype at = 0;
        // The entries were read in file order, so the patches ascend and no range between two of
        // them has a negative length. Four zero bytes take the place of the four count bytes; the
        // total length is unchanged and the file's offsets still point where they did.
        for (const Patch &patch : patches) {
            walk.forDecoder.appendRange(at, patch.at - at);
            walk.forDecoder.appendBytes(QByteArray(4, '\0'));
            at = patch.at + 4;
            walk.leftOut << (patch.bytes > patch.cap
                                 ? tooLarge(patch.what, patch.bytes, patch.cap)
                                 : QStringLiteral("%1 was left out: it lies beyond the end of "
                                                  "the file")
                                       .arg(QLatin1String(patch.what)));
        }
        walk.forDecoder.appendRange(at, size - at);
    }
    // The metadata of a TIFF is its directory structure: the parser reads the same bytes.
    walk.forMetadata = walk.forDecoder;
}

// ---- WebP ----------------------------------------------------------------------------------

void walkWebp(const QByteArray &b, Walk &walk)
{
    const qsizetype size = b.size();
    struct Chunk
    {
        QByteArray fourcc;
        qsizetype start;
        qsizetype total;
    };
    QList<Chunk> chunks;
    // Past "RIFF", the four size bytes and "WEBP".
    qsizetype at = 12;
    for (int blocks = 0; blocks < kMaxBlocks && at + 8 <= size; ++blocks) {
        const QByteArray fourcc = b.mid(at, 4);
        const quint32 length = le32(b, at + 4);
        // A chunk of odd length is followed by a pad byte: length 5 gives 8 + 5 + 1 = 14.
        const qsizetype total = 8 + qsizetype(length) + (length & 1);
        // Tested without the pad byte, so a file that lacks only its last pad byte counts as
        // whole; the min() below then limits that chunk to the bytes that exist.
        if (qsizetype(length) > size - at - 8) {
            walk.endsEarly = true;
            walk.leftOut << QStringLiteral("The %1 chunk at byte %2 states %3 bytes, but the "
                                           "file holds %4; the rest of the file was left out")
                                .arg(FileText::escapedLatin1(fourcc).trimmed())
                                .arg(at)
                                .arg(length)
                                .arg(size);
            break;
        }
        chunks.append({fourcc, at, std::min(total, size - at)});
        at += total;
    }
    quint8 flags = 0;
    qsizetype flagsAt = -1;
    QList<Chunk> decoder, metadata;
    for (const Chunk &chunk : chunks) {
        const qsizetype length = chunk.total - 8;
        // The extended header goes into both lists, because each sequence gets its own version of
        // the flags byte at `flagsAt`.
        if (chunk.fourcc == "VP8X" && length >= 4) {
            flagsAt = chunk.start + 8;
            flags = quint8(b[flagsAt]);
            decoder.append(chunk);
            metadata.append(chunk);
        } else if (chunk.fourcc == "ICCP") {
            if (length <= kMaxIccBytes) {
                decoder.append(chunk);
                metadata.append(chunk);
            } else {
                walk.leftOut << tooLarge("The ICC profile", length, kMaxIccBytes);
            }
        } else if (chunk.fourcc == "EXIF" || chunk.fourcc == "XMP ") {
            const bool exif = chunk.fourcc == "EXIF";
            const qsizetype cap = exif ? kMaxExifBytes : kMaxXmpBytes;
            if (length <= cap)
                metadata.append(chunk);
            else
                walk.leftOut << tooLarge(exif ? "The EXIF block" : "The XMP block", length, cap);
        } else {
            decoder.append(chunk);
        }
    }
    // Metadata stands in chunks beside the extended header; without that header there is none.
    if (flagsAt < 0)
        metadata.clear();
    // The header's flags must name only the chunks that remain.
    const auto rebuild = [&](const QList<Chunk> &kept, SplicedBytes &out) {
        bool icc = false, exif = false, xmp = false;
        // The RIFF size counts the four letters "WEBP" and the chunks, but not the first eight
        // bytes: with one 100-byte chunk it is 104.
        qsizetype body = 4;
        for (const Chunk &chunk : kept) {
            icc |= chunk.fourcc == "ICCP";
            exif |= chunk.fourcc == "EXIF";
            xmp |= chunk.fourcc == "XMP ";
            body += chunk.total;
        }
        QByteArray header("RIFF", 4);
        header.resize(8);
        qToLittleEndian<quint32>(quint32(body), header.data() + 4);
        header += "WEBP";
        out.appendBytes(header);
        for (const Chunk &chunk : kept) {
            if (chunk.start + 8 == flagsAt) {
                // 0x20 stands for ICC, 0x08 for EXIF and 0x04 for XMP. These bits are set anew
                // from the kept chunks, while others, such as alpha, stay. With flags 0x3C and all
                // three blocks within their caps, the decoder's copy gets 0x30, since EXIF and XMP
                // are not in its list, and the metadata copy 0x3C.
                quint8 value = flags & ~quint8(0x20 | 0x08 | 0x04);
                value |= (icc ? 0x20 : 0) | (exif ? 0x08 : 0) | (xmp ? 0x04 : 0);
                out.appendRange(chunk.start, 8);
                out.appendBytes(QByteArray(1, char(value)));
                out.appendRange(chunk.start + 9, chunk.total - 9);
            } else {
                out.appendRange(chunk.start, chunk.total);
            }
        }
    };
    rebuild(decoder, walk.forDecoder);
    // With nothing to pass on, forMetadata stays as walk() set it instead of becoming a RIFF
    // header without chunks.
    if (!metadata.isEmpty())
        rebuild(metadata, walk.forMetadata);
}

// ---- BMP -----------------------------------------------------------------------------------

void walkBmp(const QByteArray &b, Walk &walk)
{
    walk.forDecoder = SplicedBytes(b);
    // The bitmap header's own size stands at byte 14. Headers of 40 bytes or more hold the
    // densities at 38 and 42 in pixels per metre, so 3780 gives 96.012 dpi. They are signed, and
    // zero or negative ones are turned away by positiveDpi().
    const quint32 header = b.size() >= 18 ? le32(b, 14) : 0;
    if (header >= 40 && b.size() >= 46) {
        const auto x = qint32(le32(b, 38));
        const auto y = qint32(le32(b, 42));
        walk.dpi = positiveDpi(x * kInchesPerMetre, y * kInchesPerMetre);
    }
}

} // namespace

// Answers only for the formats tested below. HEIF, AVIF, JPEG XL and camera raw are never
// returned, so a raw file that begins like a TIFF is reported as TIFF.
std::optional<RasterFormat> sniff(const QByteArray &b)
{
    if (startsAt(b, 0, "\xFF\xD8\xFF", 3))
        return RasterFormat::JPEG;
    if (startsAt(b, 0, "\x89PNG\r\n\x1a\n", 8))
        return RasterFormat::PNG;
    // The numbers 42 (*) and 43 (+) in either byte order are TIFF and BigTIFF. Eight bytes are
    // required because walkTiff() reads the first directory's offset from bytes 4 to 7.
    if (startsAt(b, 0, "II*\0", 4) || startsAt(b, 0, "MM\0*", 4) || startsAt(b, 0, "II+\0", 4) ||
        startsAt(b, 0, "MM\0+", 4))
        return b.size() >= 8 ? std::optional(RasterFormat::TIFF) : std::nullopt;
    if (startsAt(b, 0, "GIF87a", 6) || startsAt(b, 0, "GIF89a", 6))
        return RasterFormat::GIF;
    if (startsAt(b, 0, "RIFF", 4) && startsAt(b, 8, "WEBP", 4))
        return RasterFormat::WebP;
    if (startsAt(b, 0, "BM", 2) && b.size() >= 18) {
        // The two letters alone start many files; the header size makes it a bitmap.
        const quint32 header = le32(b, 14);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
            header == 108 || header == 124)
            return RasterFormat::BMP;
    }
    return std::nullopt;
}

// Formats without a name here give an empty string, not a null pointer. They are listed instead of
// caught by a default label, so a compiler can warn when a new format is added.
const char *qtFormat(RasterFormat format)
{
    switch (format) {
    case RasterFormat::JPEG:
        return "jpeg";
    case RasterFormat::PNG:
        return "png";
    case RasterFormat::TIFF:
        return "tiff";
    case RasterFormat::BMP:
        return "bmp";
    case RasterFormat::GIF:
        return "gif";
    case RasterFormat::WebP:
        return "webp";
    case RasterFormat::HEIF:
    case RasterFormat::AVIF:
    case RasterFormat::JXL:
    case RasterFormat::CameraRaw:
        break;
    }
    return "";
}

// Formats without a case take their name from qtFormat() in capitals, "jpeg" becoming "JPEG". A
// format that qtFormat() does not name needs a case here, or its name is empty.
QString formatName(RasterFormat format)
{
    switch (format) {
    case RasterFormat::WebP:
        return QStringLiteral("WebP");
    case RasterFormat::HEIF:
        return QStringLiteral("HEIF");
    case RasterFormat::AVIF:
        return QStringLiteral("AVIF");
    case RasterFormat::JXL:
        return QStringLiteral("JPEG XL");
    case RasterFormat::CameraRaw:
        return QStringLiteral("camera raw");
    default:
        return QString::fromLatin1(qtFormat(format)).toUpper();
    }
}

Walk walk(const QByteArray &bytes, RasterFormat format)
{
    Walk result;
    // The walkers append ranges given as offsets into these same `bytes`, so both sequences start
    // out over them.
    result.forDecoder = SplicedBytes::over(bytes);
    result.forMetadata = SplicedBytes::over(bytes);
    switch (format) {
    case RasterFormat::JPEG:
        walkJpeg(bytes, result);
        break;
    case RasterFormat::PNG:
        walkPng(bytes, result);
        break;
    case RasterFormat::TIFF:
        walkTiff(bytes, result);
        break;
    case RasterFormat::WebP:
        walkWebp(bytes, result);
        break;
    case RasterFormat::BMP:
        walkBmp(bytes, result);
        break;
    case RasterFormat::GIF:
    // Their own libraries read these; their metadata comes by PhotoCodecs::metadataCarrier.
    case RasterFormat::HEIF:
    case RasterFormat::AVIF:
    case RasterFormat::JXL:
    case RasterFormat::CameraRaw:
        // Nothing here is read from a GIF but its pixels.
        result.forDecoder = SplicedBytes(bytes);
        break;
    }
    return result;
}

// Gives the data only when the zlib stream reaches its own end within `limit`; a damaged, cut or
// larger stream gives nothing, never a part. Bytes after the end of the stream are ignored.
std::optional<QByteArray> inflateBounded(const QByteArray &compressed, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    int status = Z_OK;
    char chunk[16384];
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        // Tested before each piece of up to 16,384 bytes is added, so `out` does not grow past the
        // limit however far the stream would expand. With a limit of 20,000 a first full piece
        // passes, and a second of 5,000 is refused at 21,384.
        if (out.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the stream is cut short
    }
    // Frees zlib's state for good and failed streams alike, which is why the loop is left by break
    // and not by return.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Reads the description straight from the profile's bytes. The header takes 128 bytes and the tag
// count 4, so the table starts at 132, with 12 bytes an entry: signature, offset, length. Numbers
// that do not fit the profile give an empty string.
QString iccDescription(const QByteArray &profile)
{
    const qsizetype size = profile.size();
    if (size < 132)
        return {};
    const quint32 tagCount = be32(profile, 128);
    // The count must fit the room after the header, which keeps the loop's reads inside the
    // profile: 156 bytes leave room for (156 - 132) / 12 = 2 entries.
    if (tagCount > quint32((size - 132) / 12))
        return {};
    for (quint32 i = 0; i < tagCount; ++i) {
        const qsizetype entry = 132 + qsizetype(i) * 12;
        if (profile.mid(entry, 4) != "desc")
            continue;
        const quint32 offset = be32(profile, entry + 4);
        const quint32 length = be32(profile, entry + 8);
        // The length is compared with the room after the offset, because offset + length could
        // wrap in 32 bits. Twelve bytes are the least that lets the number at byte 8 of the tag be
        // read.
        if (offset > quint64(size) || length > quint64(size) - offset || length < 12)
            return {};
        const QByteArray tag = profile.mid(offset, length);
        if (tag.startsWith("desc")) {
            // The older form: signature, four reserved bytes, the character count, then ASCII text
            // from byte 12. Text is cut at its first zero, which the count may include.
            const quint32 count = be32(tag, 8);
            if (count == 0 || count > quint32(tag.size() - 12))
                return {};
            QByteArray ascii = tag.mid(12, count);
            const qsizetype nul = ascii.indexOf('\0');
            if (nul >= 0)
                ascii.truncate(nul);
            return FileText::escapedLatin1(ascii).trimmed();
        }
        if (tag.startsWith("mluc") && tag.size() >= 16) {
            const quint32 records = be32(tag, 8);
            const quint32 recordSize = be32(tag, 12);
            // A record needs 12 bytes for language, country, length and offset. The product is
            // taken in 64 bits because two 32-bit numbers could wrap and pass the test.
            if (records == 0 || recordSize < 12 ||
                quint64(records) * recordSize > quint64(tag.size() - 16))
                return {};
            // English when offered, else the first language.
            quint32 chosen = 0;
            for (quint32 r = 0; r < records; ++r)
                if (tag.mid(16 + qsizetype(r) * recordSize, 2) == "en") {
                    chosen = r;
                    break;
                }
            const qsizetype record = 16 + qsizetype(chosen) * recordSize;
            // The text's length is in bytes, and its offset counts from the start of the tag, not
            // of the profile.
            const quint32 textLength = be32(tag, record + 4);
            const quint32 textOffset = be32(tag, record + 8);
            if (textOffset > quint64(tag.size()) || textLength > quint64(tag.size()) - textOffset)
                return {};
            QString text;
            // The text is big-endian UTF-16, two bytes a turn. An odd last byte is not read: a
            // length of 5 gives two characters.
            for (quint32 c = 0; c + 1 < textLength; c += 2)
                text.append(QChar(be16(tag, textOffset + c)));
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            return FileText::escaped(text).trimmed();
        }
        return {};
    }
    return {};
}

bool isRgbProfile(const QByteArray &profile)
{
    // The colour space signature stands at byte 16, padded to four letters with a space. The least
    // size is that of the header and tag count, as in iccDescription().
    return profile.size() >= 132 && profile.mid(16, 4) == "RGB ";
}

} // namespace ImageContainer
