/*
 * Writes the photos that tests read back, and checks whether a decoded one stands the right way
 * up. Pixels come from pattern(), four coloured quarters; encode() saves them through Qt, and when
 * the Metadata holds anything addMetadata() opens that file again with exiv2 and adds the tags, so
 * the file must exist first. Layouts built by HandMadeFiles are saved as raw bytes instead.
 * looksUpright() probes for the same four colours, so it and pattern() have to change together.
 * The writers report failure by returning false.
 */
#include "support/TestPhotos.h"

#include "support/HandMadeFiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QTransform>
#include <QtDebug>
#include <cmath>
#include <exiv2/exiv2.hpp>

namespace TestPhotos {

namespace {

bool saveBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, the same as a file that cannot be opened; an existing
    // file is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        qWarning() << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

// Qt's writers state the image's resolution in their own header (JFIF, pHYs, TIFF tags),
// which exiv2 leaves alone in a TIFF; so a chosen resolution goes in here too.
bool encode(const QString &path, const QImage &pixels, const char *format, int quality = -1,
            const Metadata &metadata = {})
{
    // Setting the resolution on a copy leaves the caller's image as it was.
    QImage stated = pixels;
    // Qt counts dots per metre and an inch is 0.0254 m: 300 dpi becomes 11811.
    if (metadata.dpiX)
        stated.setDotsPerMeterX(int(std::lround(*metadata.dpiX / 0.0254)));
    if (metadata.dpiY)
        stated.setDotsPerMeterY(int(std::lround(*metadata.dpiY / 0.0254)));
    QImageWriter writer(path, format);
    // The default of -1 leaves the quality to the format's own writer.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(stated)) {
        qWarning() << "cannot encode" << path << writer.errorString();
        return false;
    }
    return true;
}

// Drops the sign, so callers that need it store it in a tag of its own. 4.25 over 100 becomes
// 425/100.
Exiv2::URational unsignedRational(double value, int denominator = 10000)
{
    return {static_cast<uint32_t>(std::llround(std::fabs(value) * denominator)),
            static_cast<uint32_t>(denominator)};
}

Exiv2::Rational signedRational(double value, int denominator = 10000)
{
    return {static_cast<int32_t>(std::llround(value * denominator)), denominator};
}

void setShort(Exiv2::ExifData &exif, const char *key, std::optional<int> value)
{
    // Only an unset value leaves the tag out; a 0 is written like any other number.
    if (value)
        exif[key] = static_cast<uint16_t>(*value);
}

void setText(Exiv2::ExifData &exif, const char *key, const QString &value)
{
    if (!value.isEmpty())
        exif[key] = value.toStdString();
}

// Degrees, minutes and seconds as three rationals, the way GPS receivers write them.
void setCoordinate(Exiv2::ExifData &exif, const char *key, const char *refKey, double degrees,
                   const char *positive, const char *negative)
{
    // -33.8568 becomes 33 degrees, 51 minutes and 244800/10000 seconds, with the negative letter
    // as reference.
    const double magnitude = std::fabs(degrees);
    const double whole = std::floor(magnitude);
    const double minutes = std::floor((magnitude - whole) * 60.0);
    const double seconds = ((magnitude - whole) * 60.0 - minutes) * 60.0;
    Exiv2::URationalValue value;
    value.value_.push_back({static_cast<uint32_t>(whole), 1});
    value.value_.push_back({static_cast<uint32_t>(minutes), 1});
    value.value_.push_back(unsignedRational(seconds, 10000));
    exif.add(Exiv2::ExifKey(key), &value);
    // The three rationals are unsigned, so this letter alone carries the sign; exactly 0 takes the
    // positive one.
    exif[refKey] = std::string(degrees < 0 ? negative : positive);
}

QByteArray thumbnailOf(const QImage &pixels)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fits the picture inside 160 x 120 and keeps its shape: 1000 x 500 becomes 160 x 80. Smaller
    // pictures are scaled up.
    pixels.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(&buffer, "JPEG", 80);
    return bytes;
}

// Copies the fields that are set into exiv2's container and leaves the others alone; nothing
// reaches the file until addMetadata writes it. `pixels` serves only for the thumbnail.
void fillExif(Exiv2::ExifData &exif, const Metadata &m, const QImage &pixels)
{
    setShort(exif, "Exif.Image.Orientation", m.orientation);
    setText(exif, "Exif.Image.Make", m.make);
    setText(exif, "Exif.Image.Model", m.model);
    setText(exif, "Exif.Image.Software", m.software);
    // One given direction is enough to write both, with 72 standing in for the other. Unit 2 means
    // inches.
    if (m.dpiX || m.dpiY) {
        exif["Exif.Image.XResolution"] = unsignedRational(m.dpiX.value_or(72.0), 100);
        exif["Exif.Image.YResolution"] = unsignedRational(m.dpiY.value_or(72.0), 100);
        exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
    }
    setShort(exif, "Exif.Image.Rating", m.rating);

    if (m.focalLength)
        exif["Exif.Photo.FocalLength"] = unsignedRational(*m.focalLength, 100);
    if (m.exposureBias)
        exif["Exif.Photo.ExposureBiasValue"] = signedRational(*m.exposureBias, 1000);
    // The tag can hold several numbers, so the whole list goes into one value instead of one tag
    // for each.
    if (!m.isoSpeedRatings.isEmpty()) {
        Exiv2::UShortValue iso;
        for (int value : m.isoSpeedRatings)
            iso.value_.push_back(static_cast<uint16_t>(value));
        exif.add(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"), &iso);
    }
    setShort(exif, "Exif.Photo.ExposureProgram", m.exposureProgram);
    setShort(exif, "Exif.Photo.MeteringMode", m.meteringMode);
    setShort(exif, "Exif.Photo.LightSource", m.lightSource);
    setShort(exif, "Exif.Photo.SensingMethod", m.sensingMethod);
    setShort(exif, "Exif.Photo.SceneCaptureType", m.sceneCaptureType);
    setShort(exif, "Exif.Photo.ColorSpace", m.colorSpace);
    setShort(exif, "Exif.Photo.Flash", m.flash);
    if (m.digitalZoomRatio)
        exif["Exif.Photo.DigitalZoomRatio"] = unsignedRational(*m.digitalZoomRatio, 100);
    // exiv2 reads the prefix as the character set of the comment and does not keep it as part of
    // the text.
    if (!m.userComment.isEmpty())
        exif["Exif.Photo.UserComment"] = "charset=Ascii " + m.userComment.toStdString();
    setText(exif, "Exif.Photo.LensModel", m.lensModel);
    if (m.exifPixelDimensions) {
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(m.exifPixelDimensions->width());
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(m.exifPixelDimensions->height());
    }

    // Any one of the three fields brings in the GPS directory, which states its version once as
    // four bytes.
    if (m.latitude || m.longitude || m.altitude) {
        const auto version = Exiv2::Value::create(Exiv2::unsignedByte);
        version->read("2 2 0 0");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), version.get());
    }
    if (m.latitude)
        setCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", *m.latitude,
                      "N", "S");
    if (m.longitude)
        setCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                      *m.longitude, "E", "W");
    if (m.altitude) {
        // The altitude is stored without a sign: -12.5 becomes 1250/100 with reference 1, below
        // sea level.
        exif["Exif.GPSInfo.GPSAltitude"] = unsignedRational(*m.altitude, 100);
        const auto ref = Exiv2::Value::create(Exiv2::unsignedByte);
        ref->read(*m.altitude < 0 ? "1" : "0");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), ref.get());
    }

    // Made from the pixels as stored, so the thumbnail is turned the same way as the main picture.
    if (m.exifThumbnail) {
        const QByteArray thumb = thumbnailOf(pixels);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumb.data()),
                                                thumb.size());
    }
}

} // namespace

// The writers skip exiv2 when this is true. A new field has to be added here as well, or a
// Metadata holding nothing else would be dropped without a message.
bool Metadata::isEmpty() const
{
    return !orientation && make.isEmpty() && model.isEmpty() && software.isEmpty() && !dpiX &&
           !dpiY && !focalLength && !exposureBias && isoSpeedRatings.isEmpty() &&
           !exposureProgram && !meteringMode && !lightSource && !sensingMethod &&
           !sceneCaptureType && !colorSpace && !flash && !rating && !digitalZoomRatio &&
           userComment.isEmpty() && lensModel.isEmpty() && !exifPixelDimensions && !latitude &&
           !longitude && !altitude && keywords.isEmpty() && xmp.isEmpty() && iptc.isEmpty() &&
           iccProfile.isEmpty() && !exifThumbnail;
}

// Red and green above, blue and yellow below, so each turn or mirroring moves at least one colour
// to another corner.
QImage pattern(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    // With an odd size the middle line belongs to the right or lower part: at width 5, columns 0
    // and 1 are left and 2 to 4 are right.
    const int halfW = size.width() / 2;
    const int halfH = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= halfW;
            const bool bottom = y >= halfH;
            line[x] = !bottom ? (right ? qRgb(0, 200, 0) : qRgb(220, 0, 0))
                              : (right ? qRgb(230, 230, 0) : qRgb(0, 0, 220));
        }
    }
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

QImage toStoredLayout(const QImage &upright, int orientation)
{
    // Inverse of what a viewer does for each orientation.
    switch (orientation) {
    // Orientations 2, 3 and 4 undo themselves, so the stored form is made by the same step a
    // viewer takes.
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 4:
        return upright.mirrored(false, true);
    case 5: // transpose
        // The turn has to come before the mirroring; the other way round would give the transverse
        // of case 7.
        return upright.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        // A viewer turns this one 90 degrees clockwise, so it is stored turned the other way: 40 x
        // 30 upright is saved as 30 x 40.
        return upright.transformed(QTransform().rotate(-90));
    case 7: // transverse
        return upright.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8:
        return upright.transformed(QTransform().rotate(90));
    // 1 and numbers outside 2 to 8 leave the pixels as they are.
    default:
        return upright;
    }
}

// Looks at one pixel in the middle of each quarter and stops at the first that is wrong. `why` may
// be null and is written only on failure.
bool looksUpright(const QImage &image, QString *why)
{
    if (image.isNull()) {
        if (why)
            *why = QStringLiteral("no image");
        return false;
    }
    struct Probe
    {
        const char *name;
        double fx, fy;
        QRgb expected;
    };
    // Positions are fractions of the size, so a scaled export can be checked as well: at width 40
    // the columns are 10 and 30.
    const Probe probes[] = {{"top-left", 0.25, 0.25, qRgb(220, 0, 0)},
                            {"top-right", 0.75, 0.25, qRgb(0, 200, 0)},
                            {"bottom-left", 0.25, 0.75, qRgb(0, 0, 220)},
                            {"bottom-right", 0.75, 0.75, qRgb(230, 230, 0)}};
    // A grey picture is compared with the pattern's own grey rendering.
    const bool grey = image.isGrayscale();
    // At 2 x 2 the pattern has exactly one pixel for each quarter, which the comparisons with 0.5
    // below turn into the indices 0 and 1.
    const QImage greyPattern = grey ? pattern(QSize(2, 2), QImage::Format_Grayscale8) : QImage();
    for (const Probe &probe : probes) {
        const QColor seen =
            image.pixelColor(int(probe.fx * image.width()), int(probe.fy * image.height()));
        const QColor want =
            grey ? greyPattern.pixelColor(probe.fx > 0.5, probe.fy > 0.5) : QColor(probe.expected);
        const int distance = std::abs(seen.red() - want.red()) +
                             std::abs(seen.green() - want.green()) +
                             std::abs(seen.blue() - want.blue());
        // Leaves room for the losses of JPEG coding. In colour the closest two quarters, red and
        // yellow, are 240 apart, so a swapped pair still fails.
        if (distance > 90) {
            if (why)
                *why = QStringLiteral("%1 is %2, expected %3")
                           .arg(QLatin1String(probe.name), seen.name(), want.name());
            return false;
        }
    }
    return true;
}

QByteArray iccProfileNamed(const QString &description)
{
    // The colours remain those of sRGB and only the description changes, which lets a reader
    // recognise the profile by its name.
    QColorSpace space(QColorSpace::SRgb);
    space.setDescription(description);
    return space.iccProfile();
}

bool addMetadata(const QString &path, const Metadata &metadata)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // writeMetadata puts back the whole set, so what the file already holds has to be loaded
        // before anything is added.
        image->readMetadata();
        fillExif(image->exifData(), metadata, QImage(path));
        if (!metadata.keywords.isEmpty() || !metadata.iptc.isEmpty()) {
            Exiv2::IptcData &iptc = image->iptcData();
            // This escape sequence declares UTF-8, which is what toStdString() produces; without
            // it a reader may take accented keywords for another encoding.
            iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
            for (const QString &keyword : metadata.keywords) {
                Exiv2::StringValue value(keyword.toStdString());
                // Keywords may repeat, one record for each; assigning through the index operator
                // would leave only the last.
                iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
            }
            for (auto it = metadata.iptc.cbegin(); it != metadata.iptc.cend(); ++it)
                iptc[it.key().toStdString()] = it.value().toStdString();
        }
        for (auto it = metadata.xmp.cbegin(); it != metadata.xmp.cend(); ++it)
            image->xmpData()[it.key().toStdString()] = it.value().toStdString();
        if (!metadata.iccProfile.isEmpty()) {
            Exiv2::DataBuf profile(
                reinterpret_cast<const Exiv2::byte *>(metadata.iccProfile.data()),
                metadata.iccProfile.size());
            image->setIccProfile(profile);
        }
        // The file is changed only here, so an unknown key or a bad value that throws earlier
        // leaves the encoded picture without the tags.
        image->writeMetadata();
        // exiv2 signals its errors by exceptions, which the handler below turns into a warning and
        // false.
        return true;
    } catch (const std::exception &error) {
        qWarning() << "cannot add metadata to" << path << error.what();
        return false;
    }
}

// The && keeps the order: metadata is added only to a file that was encoded, and not at all when
// there is none.
bool writeJpeg(const QString &path, const QImage &pixels, const Metadata &metadata, int quality)
{
    return encode(path, pixels, "jpeg", quality, metadata) &&
           (metadata.isEmpty() || addMetadata(path, metadata));
}

bool writeTiff(const QString &path, const QImage &pixels, const Metadata &metadata)
{
    return encode(path, pixels, "tiff", -1, metadata) &&
           (metadata.isEmpty() || addMetadata(path, metadata));
}

bool writePng(const QString &path, const QImage &pixels, const Metadata &metadata)
{
    return encode(path, pixels, "png", -1, metadata) &&
           (metadata.isEmpty() || addMetadata(path, metadata));
}

bool writeOrientedJpeg(const QString &path, QSize uprightSize, int orientation,
                       const Metadata &metadata)
{
    // The given orientation replaces one already in `metadata`, so the tag and the turned pixels
    // agree.
    Metadata withOrientation = metadata;
    withOrientation.orientation = orientation;
    return writeJpeg(path, toStoredLayout(pattern(uprightSize), orientation), withOrientation);
}

bool writeGreyJpeg(const QString &path, QSize size, const Metadata &metadata)
{
    return writeJpeg(path, pattern(size, QImage::Format_Grayscale8), metadata);
}

bool write16BitPng(const QString &path, QSize size, bool grey)
{
    // The pattern is drawn with 8 bits for each channel and widened, and these formats make Qt
    // write 16-bit samples.
    return encode(path, pattern(size, grey ? QImage::Format_Grayscale16 : QImage::Format_RGBX64),
                  "png");
}

bool writeCmykJpeg(const QString &path, QSize size)
{
    const QByteArray bytes = HandMadeFiles::cmykJpeg(pattern(size));
    // The encoder returns an empty array for a null pattern, and no file is made then.
    return !bytes.isEmpty() && saveBytes(path, bytes);
}

bool writeCmykTiff(const QString &path, QSize size)
{
    return saveBytes(path, HandMadeFiles::tiff({pattern(size)}, true));
}

bool writeMultiPageTiff(const QString &path, const QList<QSize> &pages)
{
    QList<QImage> images;
    // Each page may have its own size, since every page gets its own directory.
    for (QSize size : pages)
        images.append(pattern(size));
    return saveBytes(path, HandMadeFiles::tiff(images, false));
}

bool writeCraftedExifJpeg(const QString &path, QSize size, CraftedExif kind)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, because the segment has to be inserted among the finished bytes.
    // The damaged block then goes in as built, without exiv2 reading or rewriting it.
    if (!pattern(size).save(&buffer, "JPEG", 90))
        return false;
    return saveBytes(path, HandMadeFiles::withExifSegment(jpeg, HandMadeFiles::craftedExif(kind)));
}

bool writeBombPng(const QString &path, QSize statedSize, qsizetype dataBytes)
{
    return saveBytes(path, HandMadeFiles::pngStatingSize(statedSize, dataBytes));
}

} // namespace TestPhotos
