/*
 * Collects facts from an image file without decoding its pixels, by stepping through JPEG segments
 * or PNG chunks and seeking past the bodies it does not need. ImageHeader::read hands the open
 * file to the reader for the format, which fills the header's members in place. A reader stops at
 * the first thing it cannot follow, and what it found before that stays. iccDescription is
 * independent of this path: it works on profile bytes already in memory and checks stated offsets
 * and lengths against the buffer before using them.
 */
#include "imagefiles/ImageHeader.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr int kMaxSegments = 4096;
constexpr double kInchesPerMetre = 0.0254;
constexpr double kCentimetresPerInch = 2.54;

// No bounds check here or in be32: the caller must already know that the bytes from `at` lie
// inside the array.
quint16 be16(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

quint32 be32(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Both axes must be positive; 300 by 0 counts as no resolution at all.
std::optional<QPointF> positiveDpi(double x, double y)
{
    if (x > 0 && y > 0)
        return QPointF(x, y);
    return std::nullopt;
}

// 0xC4, 0xC8 and 0xCC lie in the same range but do not start a frame, so their bytes must not be
// taken for a component count.
bool isStartOfFrame(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void readJpeg(QFile &file, int &components, std::optional<QPointF> &dpi)
{
    if (file.read(2) != QByteArray("\xFF\xD8", 2))
        return;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        char byte = 0;
        if (!file.getChar(&byte) || quint8(byte) != 0xFF)
            return;
        quint8 marker = 0xFF;
        while (marker == 0xFF) { // fill bytes
            if (!file.getChar(&byte))
                return;
            marker = quint8(byte);
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD9 || marker == 0xDA)
            return; // end of image or start of the compressed data
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() != 2)
            return;
        // The length counts its own two bytes, so anything below 2 is malformed and would make the
        // seek below go backwards.
        const int length = be16(lengthBytes, 0);
        if (length < 2)
            return;
        if (isStartOfFrame(marker)) {
            // Precision (1 byte), height (2) and width (2) come first, which puts the component
            // count at index 5.
            const QByteArray frame = file.read(6);
            if (frame.size() == 6)
                components = quint8(frame[5]);
            return;
        }
        if (marker == 0xE0 && length >= 16) {
            const QByteArray app0 = file.read(14);
            if (app0.size() == 14 && app0.startsWith(QByteArray("JFIF\0", 5))) {
                const int units = quint8(app0[7]);
                const double x = be16(app0, 8);
                const double y = be16(app0, 10);
                // Other unit values, such as 0, give only a pixel aspect ratio, so dpi is left
                // alone. With unit 2, 118 dots per centimetre become 299.72 per inch.
                if (units == 1)
                    dpi = positiveDpi(x, y);
                else if (units == 2)
                    dpi = positiveDpi(x * kCentimetresPerInch, y * kCentimetresPerInch);
            }
            if (!file.seek(file.pos() - 14 + length - 2))
                return;
            continue;
        }
        if (!file.seek(file.pos() + length - 2))
            return;
    }
}

void readPng(QFile &file, std::optional<QPointF> &dpi)
{
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return;
    for (int chunk = 0; chunk < kMaxSegments; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            return;
        const quint32 length = be32(head, 0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu)
            return; // the resolution chunk comes before the pixel data
        if (type == "pHYs" && length == 9) {
            const QByteArray body = file.read(9);
            if (body.size() == 9 && quint8(body[8]) == 1) // per metre
                dpi = positiveDpi(be32(body, 0) * kInchesPerMetre, be32(body, 4) * kInchesPerMetre);
            return;
        }
        // The stated length covers the data alone; the 4 extra bytes are the chunk's checksum.
        if (!file.seek(file.pos() + qint64(length) + 4))
            return;
    }
}

} // namespace

ImageHeader ImageHeader::read(const QString &path, const QByteArray &format)
{
    ImageHeader header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return header;
    if (format == "jpeg" || format == "jpg")
        readJpeg(file, header.m_jpegComponents, header.m_dpi);
    else if (format == "png")
        readPng(file, header.m_dpi);
    return header;
}

QString ImageHeader::iccDescription(const QByteArray &profile)
{
    const qsizetype size = profile.size();
    if (size < 132)
        return {};
    const quint32 tagCount = be32(profile, 128);
    // Dividing the room left avoids a multiplication that could overflow: a 156-byte profile has
    // space for (156 - 132) / 12 = 2 entries.
    if (tagCount > quint32((size - 132) / 12))
        return {};
    for (quint32 i = 0; i < tagCount; ++i) {
        const qsizetype entry = 132 + qsizetype(i) * 12;
        if (profile.mid(entry, 4) != "desc")
            continue;
        const quint32 offset = be32(profile, entry + 4);
        const quint32 length = be32(profile, entry + 8);
        // Testing the offset first keeps the subtraction from wrapping. The minimum of 12 makes
        // the 32-bit read at byte 8 of the tag valid.
        if (offset > quint64(size) || length > quint64(size) - offset || length < 12)
            return {};
        const QByteArray tag = profile.mid(offset, length);
        if (tag.startsWith("desc")) {
            const quint32 count = be32(tag, 8);
            if (count == 0 || count > quint32(tag.size() - 12))
                return {};
            QByteArray ascii = tag.mid(12, count);
            const qsizetype nul = ascii.indexOf('\0');
            if (nul >= 0)
                ascii.truncate(nul);
            return QString::fromLatin1(ascii).trimmed();
        }
        if (tag.startsWith("mluc") && tag.size() >= 16) {
            const quint32 records = be32(tag, 8);
            const quint32 recordSize = be32(tag, 12);
            // Multiplied in 64 bits, because two large 32-bit values could wrap and pass the test.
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
            const quint32 textLength = be32(tag, record + 4);
            const quint32 textOffset = be32(tag, record + 8);
            // The text offset counts from the start of the tag, not of the profile.
            if (textOffset > quint64(tag.size()) || textLength > quint64(tag.size()) - textOffset)
                return {};
            QString text;
            // The text is big-endian UTF-16, two bytes a unit; an odd last byte is dropped, so a
            // length of 5 gives two units.
            for (quint32 c = 0; c + 1 < textLength; c += 2)
                text.append(QChar(be16(tag, textOffset + c)));
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            return text.trimmed();
        }
        return {};
    }
    return {};
}
