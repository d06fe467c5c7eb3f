/*
 * Makes pictures and files that put a reader to the test: headers that state a false size, chunks
 * that lie about their length, cut data, oversized metadata, and second copies of a photo tucked
 * into metadata. Most builders encode a small synthetic photo with Qt and then change or extend
 * the bytes. writeWithHiddenCopy works on disk instead: it writes a normal file with metadata
 * first, then opens it with Exiv2 and adds the copy. Builders that return bytes leave the writing
 * to the caller, who can use save.
 */
#include "support/HostileFiles.h"

#include "support/TestPhotos.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtDebug>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <zlib.h>

namespace HostileFiles {

namespace {

// The stated length may differ from the size of the data. The checksum is taken over the bytes
// really present, so the length is the only lie in the chunk.
QByteArray chunk(const QByteArray &type, const QByteArray &data, quint32 statedLength)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(statedLength, out.data());
    const QByteArray typed = type + data;
    out += typed;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
        crc.data());
    return out + crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return chunk(type, data, quint32(data.size()));
}

// The offset of the chunk of `type` in a PNG, or -1.
qsizetype chunkAt(const QByteArray &png, const QByteArray &type)
{
    // Skips the signature. Each step then adds the data length and twelve bytes for length, type
    // and checksum. The stated lengths are believed, so the chunks before the wanted one must be
    // honest.
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + qsizetype(length);
    }
    return -1;
}

// Ignores the proportions of the photo, so the copy has exactly the size asked for.
QByteArray hiddenJpeg(const QImage &photo, QSize size)
{
    return jpegOf(photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 80);
}

Exiv2::DataValue bytesValue(const QByteArray &bytes)
{
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    return value;
}

} // namespace

QImage detailedPhoto(QSize size, quint32 seed)
{
    // Waves 3 to 4.5% of the width long: a half-size copy keeps them, the blur (a disc 2% of the
    // width in radius at its strongest) wipes them out. Mostly brightness, a little colour.
    QRandomGenerator random(seed);
    // kx and ky are radians per pixel, the phase is in radians.
    struct Wave
    {
        double kx, ky, phase;
    };
    Wave waves[4];
    for (Wave &wave : waves) {
        const double length = size.width() * (0.03 + 0.015 * random.generateDouble());
        const double angle = 2 * M_PI * random.generateDouble();
        wave = {2 * M_PI * std::cos(angle) / length, 2 * M_PI * std::sin(angle) / length,
                2 * M_PI * random.generateDouble()};
    }
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double sum = 0;
            // Four waves of 28 add up to 112 at most. With the tint of 12 a channel stays between
            // 4 and 252, so no detail is lost to clamping.
            for (const Wave &wave : waves)
                sum += 28 * std::sin(wave.kx * x + wave.ky * y + wave.phase);
            const auto channel = [&](double tint) {
                return std::clamp(int(std::lround(128 + tint + sum)), 0, 255);
            };
            line[x] = qRgb(channel(12), channel(0), channel(-12));
        }
    }
    return image;
}

QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Encodes a real 16 by 16 picture and overwrites the size in its frame header, so the coded data
// covers far less than a large stated size. Both sides are cut to 16 bits. Returns nothing when
// the encoder wrote no baseline frame.
QByteArray jpegStatingSize(QSize size)
{
    QByteArray jpeg = jpegOf(detailedPhoto(QSize(16, 16)));
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    // Behind the marker come two bytes of length and one of precision, which puts the height at 5
    // and the width at 7.
    qToBigEndian<quint16>(quint16(size.height()), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(size.width()), jpeg.data() + frame + 7);
    return jpeg;
}

// The pixel data is 4096 zero bytes whatever the size. With one filter byte per row that fills 63
// by 64 pixels exactly, 64 * (1 + 63), and falls short of anything larger.
QByteArray greyPngStatingSize(QSize size)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits
    header[9] = 0; // grey
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) + chunk("IEND", {});
}

QByteArray svg(QSize size, const QString &href)
{
    QByteArray text = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"%1\" "
                                     "height=\"%2\"><rect width=\"%1\" height=\"%2\" "
                                     "fill=\"#3366aa\"/>")
                          .arg(size.width())
                          .arg(size.height())
                          .toUtf8();
    // The link is written under both the old and the new attribute name, so readers of either see
    // it. It goes in unescaped and must already be fit for an attribute.
    if (!href.isEmpty())
        text += QStringLiteral("<image xlink:href=\"%1\" href=\"%1\" width=\"%2\" height=\"%3\"/>")
                    .arg(href)
                    .arg(size.width())
                    .arg(size.height())
                    .toUtf8();
    return text + "</svg>\n";
}

QByteArray pngWithLyingChunk(quint32 claimed, bool beforeImageData)
{
    const QByteArray png = pngOf(detailedPhoto(QSize(64, 48)));
    // The chunk really holds 13 bytes: a seven-letter keyword, a zero and five letters. A reader
    // that skips by the claimed length lands in the wrong place.
    const QByteArray lie = chunk("tEXt", QByteArray("Comment\0hello", 13), claimed);
    // Before IDAT the lie is met on the way to the pixels; before IEND only by a reader that goes
    // on after them.
    const qsizetype at = chunkAt(png, beforeImageData ? "IDAT" : "IEND");
    return png.left(at) + lie + png.mid(at);
}

QByteArray pngWithXmpOf(qsizetype bytes)
{
    // writePng takes a path, so the bytes go through a temporary file. The random number keeps
    // runs at the same time from sharing a name.
    const QString path = QStringLiteral("%1/brushveil-xmp-%2.png")
                             .arg(QDir::tempPath())
                             .arg(QRandomGenerator::global()->generate());
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.xmp.insert(QStringLiteral("Xmp.dc.source"), QString(bytes, QLatin1Char('x')));
    QByteArray result;
    if (TestPhotos::writePng(path, detailedPhoto(QSize(64, 48)), metadata)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            result = file.readAll();
    }
    // Runs after a failed write too, so no partial file stays behind. The result is then empty.
    QFile::remove(path);
    return result;
}

// The start stays intact, so the header can still be read while the pixels run out. A count beyond
// the size returns the whole file.
QByteArray cutJpeg(const QImage &image, qsizetype bytes)
{
    return jpegOf(image, 90).left(bytes);
}

QString hiddenCopyName(HiddenCopy how)
{
    switch (how) {
    case HiddenCopy::XmpGImage:
        return QStringLiteral("XMP GImage:Data");
    case HiddenCopy::IptcPreview:
        return QStringLiteral("IPTC 2:202");
    case HiddenCopy::MakerNotePreview:
        return QStringLiteral("maker-note preview");
    case HiddenCopy::UnknownMakerNote:
        return QStringLiteral("unknown maker note");
    case HiddenCopy::PrivateExifTag:
        return QStringLiteral("private EXIF tag");
    case HiddenCopy::DngOriginalRaw:
        return QStringLiteral("DNG original raw data");
    case HiddenCopy::XmpThumbnail:
        return QStringLiteral("XMP thumbnail");
    }
    return {};
}

// Returns false when either step fails. If it is the second, the file from the first step stays at
// the path, without the hidden copy.
bool writeWithHiddenCopy(const QString &path, const QImage &photo, HiddenCopy how)
{
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.latitude = 43.2965;
    metadata.longitude = 5.3698;
    metadata.keywords = QStringList{QStringLiteral("harbour")};
    metadata.xmp.insert(QStringLiteral("Xmp.dc.title"), QStringLiteral("Quay"));
    metadata.exifThumbnail = true; // one more copy of the photo, in every format
    const QString extension = QFileInfo(path).suffix().toLower();
    // Only "png" and "tif" are told apart, in either case; any other suffix gets JPEG data.
    const bool written = extension == u"png"   ? TestPhotos::writePng(path, photo, metadata)
                         : extension == u"tif" ? TestPhotos::writeTiff(path, photo, metadata)
                                               : TestPhotos::writeJpeg(path, photo, metadata);
    if (!written)
        return false;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // Must come before the changes: writeMetadata replaces the metadata of the file with what
        // the image object holds, so tags not read here would be lost.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        Exiv2::IptcData &iptc = image->iptcData();
        Exiv2::XmpData &xmp = image->xmpData();
        const QByteArray small = hiddenJpeg(photo, QSize(160, 120));
        switch (how) {
        case HiddenCopy::XmpGImage:
            // The prefix has to be known before a key uses it, otherwise Exiv2 throws.
            Exiv2::XmpProperties::registerNs("http://ns.google.com/photos/1.0/image/", "GImage");
            xmp["Xmp.GImage.Mime"] = "image/jpeg";
            xmp["Xmp.GImage.Data"] = small.toBase64().toStdString();
            break;
        case HiddenCopy::IptcPreview: {
            iptc["Iptc.Application2.PreviewFormat"] = uint16_t(11);
            iptc["Iptc.Application2.PreviewVersion"] = uint16_t(1);
            Exiv2::DataValue preview = bytesValue(small);
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Preview"), &preview);
            break;
        }
        case HiddenCopy::MakerNotePreview: {
            // Exiv2 picks the maker-note layout by the make, so the one written in the first step
            // has to be replaced for these tags to be stored.
            exif["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
            exif["Exif.Image.Model"] = "E-M5";
            exif["Exif.Olympus.Quality"] = uint16_t(2);
            // The copy here has the full size of the photo, while the other cases hide one of 160
            // by 120.
            const Exiv2::DataValue preview = bytesValue(hiddenJpeg(photo, photo.size()));
            exif.add(Exiv2::ExifKey("Exif.Olympus.ThumbnailImage"), &preview);
            break;
        }
        case HiddenCopy::UnknownMakerNote: {
            // The JPEG starts eight bytes into the note, behind a header, so a reader that looks
            // only at the first bytes does not see a picture.
            const Exiv2::DataValue note = bytesValue(QByteArray("KESTREL\0", 8) + small);
            exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
            break;
        }
        case HiddenCopy::PrivateExifTag: {
            const Exiv2::DataValue data = bytesValue(small);
            // The tag is given by its number, as it has no name.
            exif.add(Exiv2::ExifKey("Exif.Image.0xabcd"), &data);
            break;
        }
        case HiddenCopy::DngOriginalRaw: {
            const Exiv2::DataValue data = bytesValue(small);
            exif.add(Exiv2::ExifKey("Exif.Image.OriginalRawFileData"), &data);
            break;
        }
        case HiddenCopy::XmpThumbnail: {
            Exiv2::XmpTextValue array;
            array.setXmpArrayType(Exiv2::XmpValue::xaAlt);
            // The array has to exist before its items are set. XMP counts items from 1.
            xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &array);
            xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:width"] = "160";
            xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:height"] = "120";
            xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = "JPEG";
            xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = small.toBase64().toStdString();
            break;
        }
        }
        // The file is not changed before this call, so an exception in the switch leaves it as the
        // first step wrote it.
        image->writeMetadata();
    } catch (const std::exception &error) {
        qWarning() << "cannot hide a copy in" << path << error.what();
        return false;
    }
    return true;
}

// Replaces an existing file. A write that takes fewer bytes than given counts as a failure.
bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace HostileFiles
