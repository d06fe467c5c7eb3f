/*
 * Builds the APP1, APP2 and APP13 segments that carry metadata and places them in an already
 * encoded JPEG by walking its list of segments. The four builders go through one helper that
 * writes marker, length, identifier and payload, so their results can be joined and passed to
 * spliced() as one block. spliced() leaves the compressed picture alone: it returns slices of the
 * input around the new block and around the segments it drops.
 */
#include "imagefiles/JpegSegments.h"

#include <QtEndian>
#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace JpegSegments {

namespace {

// The identifiers contain NUL bytes, so they are used with explicit byte counts; a length found by
// strlen would stop at the first NUL.
constexpr char kExifId[] = "Exif\0\0";                                     // 6 bytes
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/\0";                // 29 bytes
constexpr char kXmpExtensionId[] = "http://ns.adobe.com/xmp/extension/\0"; // 35 bytes
constexpr char kIccId[] = "ICC_PROFILE\0";                                 // 12 bytes
constexpr char kPhotoshopId[] = "Photoshop 3.0\0";                         // 14 bytes
// What one segment holds after its marker: the length field counts itself.
constexpr qsizetype kMaxLength = 0xFFFF;
// Resource blocks are cut into pieces of at most this many bytes, profiles into pieces of
// kIccChunk, as exiv2 does.
constexpr qsizetype kChunk = kMaxLength - 16;
constexpr qsizetype kIccChunk = 256 * 256 - 40;

void append(QByteArray &out, quint8 marker, std::string_view id, const char *data, qsizetype size,
            const char *what)
{
    // With the 6-byte Exif identifier, at most 65535 - 2 - 6 = 65527 payload bytes fit. The check
    // precedes the first write, so `out` is unchanged when this throws.
    const qsizetype length = 2 + qsizetype(id.size()) + size;
    if (length > kMaxLength)
        throw std::length_error(std::string("the ") + what + " does not fit a JPEG segment");
    const char head[4] = {char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
    out.append(head, 4);
    out.append(id.data(), qsizetype(id.size()));
    out.append(data, size);
}

bool startsWith(const char *data, qsizetype size, std::string_view id)
{
    return size >= qsizetype(id.size()) && std::string_view(data, id.size()) == id;
}

} // namespace

QByteArray exif(const QByteArray &tiffStructure)
{
    QByteArray out;
    append(out, 0xE1, std::string_view(kExifId, 6), tiffStructure.constData(), tiffStructure.size(),
           "EXIF block");
    return out;
}

QByteArray xmp(const std::string &packet)
{
    QByteArray out;
    append(out, 0xE1, std::string_view(kXmpId, 29), packet.data(), qsizetype(packet.size()),
           "XMP block");
    return out;
}

QByteArray icc(const QByteArray &profile)
{
    QByteArray out;
    // Rounded up: 100000 bytes give 2 pieces, of 65496 and 34504 bytes. An empty profile gives an
    // empty result. The piece number and the total take one byte each, hence the limit of 255.
    const qsizetype chunks = (profile.size() + kIccChunk - 1) / kIccChunk;
    if (chunks > 255)
        throw std::length_error("the ICC profile does not fit 255 JPEG segments");
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype size = std::min(kIccChunk, profile.size() - i * kIccChunk);
        QByteArray id(kIccId, 12);
        id.append(char(i + 1));
        id.append(char(chunks));
        append(out, 0xE2, std::string_view(id.constData(), 14), profile.constData() + i * kIccChunk,
               size, "ICC profile");
    }
    return out;
}

QByteArray photoshop(const QByteArray &resources,
                     const std::function<bool(qsizetype length)> &endsResource)
{
    QByteArray out;
    for (qsizetype at = 0; at < resources.size();) {
        // A full piece of 65519 bytes makes the length exactly 2 + 14 + 65519 = 65535.
        // endsResource is asked about an offset from the start of all resources, not of this
        // piece.
        qsizetype chunk = resources.size() - at;
        // A cut at the end of a resource would read as a complete block; a resource takes at
        // least 12 bytes, so 8 fewer is never such an end.
        if (chunk > kChunk)
            chunk = endsResource(at + kChunk) ? kChunk - 8 : kChunk;
        append(out, 0xED, std::string_view(kPhotoshopId, 14), resources.constData() + at, chunk,
               "IPTC block");
        at += chunk;
    }
    return out;
}

QList<QByteArray> spliced(const QByteArray &encoded, const QByteArray &segments)
{
    const char *data = encoded.constData();
    const qsizetype size = encoded.size();
    if (size < 4 || quint8(data[0]) != 0xFF || quint8(data[1]) != 0xD8)
        throw std::runtime_error("the encoded image is not a JPEG");
    QList<QByteArray> parts;
    const auto view = [&](qsizetype from, qsizetype to) {
        if (to > from)
            parts.append(QByteArray::fromRawData(data + from, to - from));
    };
    qsizetype at = 2;
    qsizetype kept = 0; // the start of the range of `encoded` not yet put in a part
    bool inserted = false;
    for (;;) {
        if (at + 4 > size || quint8(data[at]) != 0xFF)
            throw std::runtime_error("the encoded image is not a JPEG");
        const quint8 marker = quint8(data[at + 1]);
        // From the start of scan or the end of image on, the bytes are no longer a plain list of
        // segments, so the walk stops and the rest goes out in the last view.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = qFromBigEndian<quint16>(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            throw std::runtime_error("the encoded image is not a JPEG");
        const char *body = data + at + 4;
        const qsizetype bodySize = length - 2;
        // After a JFIF segment of length 16, `at` moves from 2 to 20 and the block goes in there.
        if (!inserted && !(marker == 0xE0 && startsWith(body, bodySize, {"JFIF\0", 5}))) {
            view(kept, at);
            if (!segments.isEmpty())
                parts.append(segments);
            kept = at;
            inserted = true;
        }
        const bool replaced =
            (marker == 0xE1 &&
             (startsWith(body, bodySize, std::string_view(kExifId, 6)) ||
              startsWith(body, bodySize, std::string_view(kXmpId, 29)) ||
              startsWith(body, bodySize, std::string_view(kXmpExtensionId, 35)))) ||
            (marker == 0xE2 && startsWith(body, bodySize, std::string_view(kIccId, 12))) ||
            (marker == 0xED && startsWith(body, bodySize, std::string_view(kPhotoshopId, 14)));
        // When `kept` already equals `at`, as right after the insertion or another dropped
        // segment, the view is empty and adds no part.
        if (replaced) {
            view(kept, at);
            kept = at + 2 + length;
        }
        at += 2 + length;
    }
    // Reached when nothing but JFIF segments, if even those, stands before the scan.
    if (!inserted) {
        view(kept, at);
        if (!segments.isEmpty())
            parts.append(segments);
        kept = at;
    }
    view(kept, size);
    return parts;
}

} // namespace JpegSegments
