/*
 * Rewrites a PNG's bytes without touching its pixels: the chunks are listed once, the first text
 * chunk whose profile decodes to a TIFF structure is left out, and its content goes back in as an
 * eXIf chunk. The parsing helpers answer nullopt for a chunk that does not fit, so the search goes
 * on to the next one. A chunk length reaching past the end makes the whole call give back its
 * input.
 */
#include "imagefiles/PngExifChunk.h"

#include "imagefiles/ImageContainer.h"

#include <QtEndian>
#include <optional>
#include <zlib.h>

namespace PngExifChunk {

namespace {

constexpr char kKeyword[] = "Raw profile type exif";

QByteArray chunk(const char *type, const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out.append(type, 4);
    out.append(body);
    QByteArray crc(4, Qt::Uninitialized);
    // The checksum covers the type and the body but not the length, hence the start at byte 4.
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(out.constData() + 4),
                                          uInt(out.size() - 4))),
                          crc.data());
    return out + crc;
}

// The profile's text of a tEXt or zTXt chunk with the keyword; nothing for any other chunk.
std::optional<QByteArray> profileText(const QByteArray &type, const QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    if (nul < 0 || body.left(nul) != kKeyword)
        return std::nullopt;
    if (type == "tEXt")
        return body.mid(nul + 1);
    // The byte after the keyword's zero is the compression method, 0 being deflate; the size test
    // makes sure it is there to read.
    if (type == "zTXt" && nul + 2 <= body.size() && body[nul + 1] == '\0')
        return ImageContainer::inflateBounded(body.mid(nul + 2),
                                              2 * ImageContainer::kMaxExifBytes + 64);
    return std::nullopt;
}

// "\nexif\n   <length>\n<hexadecimal lines>\n": the bytes, without the "Exif\0\0" that
// precedes the TIFF structure.
std::optional<QByteArray> tiffOf(const QByteArray &profile)
{
    const QList<QByteArray> lines = profile.split('\n');
    if (lines.size() < 4 || !lines[0].isEmpty() || lines[1].trimmed() != "exif")
        return std::nullopt;
    bool ok = false;
    const qsizetype length = lines[2].trimmed().toLongLong(&ok);
    if (!ok || length <= 0)
        return std::nullopt;
    QByteArray hex;
    for (qsizetype i = 3; i < lines.size(); ++i)
        hex += lines[i].trimmed();
    QByteArray bytes = QByteArray::fromHex(hex);
    // fromHex() skips characters that are not hexadecimal, so damaged or cut text shows only here:
    // a stated length of 100 with 198 digits gives 99 bytes and is refused.
    if (bytes.size() != length)
        return std::nullopt;
    // The explicit size keeps the zero bytes, at which a plain literal would end.
    if (bytes.startsWith(QByteArray("Exif\0\0", 6)))
        bytes.remove(0, 6);
    if (!bytes.startsWith("II*\0") && !bytes.startsWith(QByteArray("MM\0*", 4)))
        return std::nullopt;
    return bytes;
}

} // namespace

QByteArray moved(const QByteArray &png)
{
    struct Chunk
    {
        qsizetype at, total;
        QByteArray type;
    };
    QList<Chunk> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // 12 is the length, type and checksum around a body. The loop condition keeps the right
        // side from going negative.
        if (qsizetype(length) > png.size() - at - 12)
            return png;
        chunks.append({at, 12 + qsizetype(length), png.mid(at + 4, 4)});
        at += 12 + qsizetype(length);
    }
    std::optional<qsizetype> profileAt;
    std::optional<QByteArray> tiff;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type == "eXIf")
            return png;
        // The walk goes on after a profile is found, because an eXIf chunk further on still means
        // returning the input.
        if (profileAt)
            continue;
        const std::optional<QByteArray> text =
            profileText(chunks[i].type, png.mid(chunks[i].at + 8, chunks[i].total - 12));
        if (text && (tiff = tiffOf(*text)))
            profileAt = i;
    }
    if (!profileAt)
        return png;
    QByteArray out = png.left(8);
    out.reserve(png.size());
    bool placed = false;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i == *profileAt)
            continue;
        // IEND takes the place of IDAT when there is no image data.
        if (!placed && (chunks[i].type == "IDAT" || chunks[i].type == "IEND")) {
            out += chunk("eXIf", *tiff);
            placed = true;
        }
        out.append(png.constData() + chunks[i].at, chunks[i].total);
    }
    return placed ? out : png;
}

} // namespace PngExifChunk
