/*
 * Turns what one reading of an image file found into a nested dictionary of properties. A call to
 * read opens an ImageSource, which has already built the dictionary through fromParts while it was
 * being opened, so read only hands out that result. Inside fromParts small lookups answer the
 * questions with several sources of evidence (resolution, aspect, colour model), and one builder
 * per metadata family fills a sub-map. Lookups return nothing and the put helpers insert nothing
 * when a value is absent, so a missing key means "not stated". No state is kept between calls.
 */
#include "imagefiles/ImagePropertiesReader.h"

#include "imagefiles/Exiv2Metadata.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PixelAspect.h"

#include <QVariantList>
#include <cmath>

namespace {

constexpr double kCentimetresPerInch = 2.54;

// The file's own statement goes before the decoded pixel format, because a decoder may hand out
// RGB for a picture stored in other inks. The returned strings are more than display text:
// ImageSource::decodeImpl compares the entry with "CMYK" when it chooses a TIFF decoder, so a
// changed spelling here would change how such files are decoded.
QString colorModelOf(RasterFormat format, const ImageContainer::Walk &walk,
                     const Exiv2Metadata &metadata, QImage::Format pixelFormat)
{
    if (format == RasterFormat::JPEG) {
        switch (walk.jpegComponents) {
        case 1:
            return QStringLiteral("Gray");
        case 3:
            return QStringLiteral("RGB");
        case 4:
            return QStringLiteral("CMYK");
        // Any other component count is left to the pixel format at the end.
        default:
            break;
        }
    }
    if (format == RasterFormat::TIFF) {
        // Without this tag a TIFF is also judged by its pixel format. Of the TIFF values, 0 and 1
        // are the two grey polarities and 5 is separated inks; the rest, palettes (3) and YCbCr
        // (6) among them, count as RGB.
        if (const auto photometric = metadata.exifNumber("Exif.Image.PhotometricInterpretation")) {
            if (*photometric == 0 || *photometric == 1)
                return QStringLiteral("Gray");
            if (*photometric == 5)
                return QStringLiteral("CMYK");
            return QStringLiteral("RGB");
        }
    }
    switch (pixelFormat) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return QStringLiteral("Gray");
    default:
        return QStringLiteral("RGB");
    }
}

// The resolution in dots per inch: the EXIF entries first, as cameras and TIFF files state it,
// then what the JFIF or PNG header says.
std::optional<QPointF> dpiOf(const Exiv2Metadata &metadata, const ImageContainer::Walk &walk)
{
    const auto x = metadata.exifNumber("Exif.Image.XResolution");
    const auto y = metadata.exifNumber("Exif.Image.YResolution");
    // Both directions must be stated and positive; otherwise the pair is ignored as a whole and
    // the header's value is used.
    if (x && y && *x > 0 && *y > 0) {
        // A missing unit counts as 2, inches, which is the default in the TIFF and EXIF standards.
        // Unit 3 is dots per centimetre: 100 becomes 254 dpi. Unit 1 states no length and falls
        // through to the header's resolution.
        const double unit = metadata.exifNumber("Exif.Image.ResolutionUnit").value_or(2);
        if (unit == 2)
            return QPointF(*x, *y);
        if (unit == 3)
            return QPointF(*x * kCentimetresPerInch, *y * kCentimetresPerInch);
    }
    return walk.dpi;
}

// The pixels' aspect stated without a unit: EXIF's resolution of no unit, then what the JFIF
// or PNG header says.
std::optional<QPoint> aspectOf(const Exiv2Metadata &metadata, const ImageContainer::Walk &walk)
{
    const auto x = metadata.exifNumber("Exif.Image.XResolution");
    const auto y = metadata.exifNumber("Exif.Image.YResolution");
    // Comparing the optional with 1.0 is false when the unit is missing, so only an explicit "no
    // unit" counts here; a missing one was already taken as inches in dpiOf. The upper bounds keep
    // the products below 1e12, well within what llround can return. For example, 1.5 and 1 are
    // passed on as 1500 and 1000, an aspect of 3 to 2.
    if (x && y && metadata.exifNumber("Exif.Image.ResolutionUnit") == 1.0 && *x > 0 && *y > 0 &&
        *x < 1e9 && *y < 1e9)
        // Rationals: a thousandth is as fine as any header holds.
        return PixelAspect::reduced(std::llround(*x * 1000), std::llround(*y * 1000));
    return walk.aspect;
}

// Values outside 1..8 are treated as not stated, so callers can use the result without another
// range check.
std::optional<int> orientationOf(const Exiv2Metadata &metadata)
{
    const auto value = metadata.exifNumber("Exif.Image.Orientation");
    if (value && *value >= 1 && *value <= 8)
        return int(*value);
    return std::nullopt;
}

// Rounds to the nearest whole number and stores a qint64; an absent tag leaves the map without the
// key. The tag name is the full exiv2 key, while the map key is the short name.
void putInteger(QVariantMap &map, const char *name, const Exiv2Metadata &metadata, const char *key)
{
    if (const auto value = metadata.exifNumber(QLatin1String(key)))
        map.insert(QLatin1String(name), qint64(std::llround(*value)));
}

// The counterpart of putInteger for fractional values: the double is stored unrounded.
void putNumber(QVariantMap &map, const char *name, const Exiv2Metadata &metadata, const char *key)
{
    if (const auto value = metadata.exifNumber(QLatin1String(key)))
        map.insert(QLatin1String(name), *value);
}

// Empty text counts as absent, so a blank tag leaves no key.
void putText(QVariantMap &map, const char *name, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        map.insert(QLatin1String(name), *text);
}

QVariantMap exifDictionary(const Exiv2Metadata &m)
{
    QVariantMap exif;
    putNumber(exif, "FocalLength", m, "Exif.Photo.FocalLength");
    putNumber(exif, "ExposureBiasValue", m, "Exif.Photo.ExposureBiasValue");
    // The sensitivity may hold several values, so it is stored as a list even when there is only
    // one.
    const QList<double> iso = m.exifNumbers("Exif.Photo.ISOSpeedRatings");
    if (!iso.isEmpty()) {
        QVariantList list;
        for (double value : iso)
            list.append(qint64(std::llround(value)));
        exif.insert(QStringLiteral("ISOSpeedRatings"), list);
    }
    putInteger(exif, "ExposureProgram", m, "Exif.Photo.ExposureProgram");
    putInteger(exif, "MeteringMode", m, "Exif.Photo.MeteringMode");
    putInteger(exif, "LightSource", m, "Exif.Photo.LightSource");
    putInteger(exif, "SensingMethod", m, "Exif.Photo.SensingMethod");
    putInteger(exif, "SceneCaptureType", m, "Exif.Photo.SceneCaptureType");
    putNumber(exif, "DigitalZoomRatio", m, "Exif.Photo.DigitalZoomRatio");
    putInteger(exif, "ColorSpace", m, "Exif.Photo.ColorSpace");
    putInteger(exif, "Flash", m, "Exif.Photo.Flash");
    putText(exif, "UserComment", m.exifText(QStringLiteral("Exif.Photo.UserComment")));
    if (m.exifNumber(QStringLiteral("Exif.Image.Rating"))) {
        putInteger(exif, "Rating", m, "Exif.Image.Rating");
    } else if (const auto rating = m.xmpText(QStringLiteral("Xmp.xmp.Rating"))) {
        bool ok = false;
        const double value = rating->toDouble(&ok);
        if (ok && std::isfinite(value))
            exif.insert(QStringLiteral("Rating"), qint64(std::llround(value)));
    }
    return exif;
}

QVariantMap tiffDictionary(const Exiv2Metadata &m)
{
    QVariantMap tiff;
    putText(tiff, "Make", m.exifText(QStringLiteral("Exif.Image.Make")));
    putText(tiff, "Model", m.exifText(QStringLiteral("Exif.Image.Model")));
    // The same value also stands at the top level of the properties. Code that changes one must
    // change the other, as markUpright in ImageSource.cpp does.
    if (const auto orientation = orientationOf(m))
        tiff.insert(QStringLiteral("Orientation"), *orientation);
    putText(tiff, "Software", m.exifText(QStringLiteral("Exif.Image.Software")));
    return tiff;
}

// Degrees, minutes and seconds as unsigned decimal degrees; the reference says which side.
std::optional<double> coordinate(const Exiv2Metadata &m, const QString &key)
{
    const QList<double> parts = m.exifNumbers(key);
    // One to three parts are accepted, so a coordinate in plain degrees or in degrees and minutes
    // works too. More parts would index past the end of kScale.
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    static constexpr double kScale[] = {1.0, 60.0, 3600.0};
    // For example, 48, 51 and 30 give 48 + 51/60 + 30/3600, about 48.8583.
    double degrees = 0;
    for (qsizetype i = 0; i < parts.size(); ++i)
        degrees += std::fabs(parts[i]) / kScale[i];
    return degrees;
}

// Each entry is independent: a latitude without its reference is still reported, unsigned. The
// altitude likewise keeps its value as stored, with the reference beside it as a number.
QVariantMap gpsDictionary(const Exiv2Metadata &m)
{
    QVariantMap gps;
    if (const auto latitude = coordinate(m, QStringLiteral("Exif.GPSInfo.GPSLatitude")))
        gps.insert(QStringLiteral("Latitude"), *latitude);
    putText(gps, "LatitudeRef", m.exifText(QStringLiteral("Exif.GPSInfo.GPSLatitudeRef")));
    if (const auto longitude = coordinate(m, QStringLiteral("Exif.GPSInfo.GPSLongitude")))
        gps.insert(QStringLiteral("Longitude"), *longitude);
    putText(gps, "LongitudeRef", m.exifText(QStringLiteral("Exif.GPSInfo.GPSLongitudeRef")));
    putNumber(gps, "Altitude", m, "Exif.GPSInfo.GPSAltitude");
    putInteger(gps, "AltitudeRef", m, "Exif.GPSInfo.GPSAltitudeRef");
    return gps;
}

// Blank keywords are dropped, and if none remain the key is left out, which in turn keeps the
// whole sub-map out of the properties.
QVariantMap iptcDictionary(const Exiv2Metadata &m)
{
    QVariantMap iptc;
    QVariantList keywords;
    for (const QString &keyword : m.iptcTexts(QStringLiteral("Iptc.Application2.Keywords")))
        if (!keyword.isEmpty())
            keywords.append(keyword);
    if (!keywords.isEmpty())
        iptc.insert(QStringLiteral("Keywords"), keywords);
    return iptc;
}

QVariantMap exifAuxDictionary(const Exiv2Metadata &m)
{
    QVariantMap aux;
    // The EXIF lens name is preferred; the XMP one steps in when it is missing or blank.
    auto lens = m.exifText(QStringLiteral("Exif.Photo.LensModel"));
    if (!lens || lens->isEmpty())
        lens = m.xmpText(QStringLiteral("Xmp.aux.Lens"));
    putText(aux, "LensModel", lens);
    return aux;
}

// Keeps the rule that a sub-map is present only when it has entries.
void putDictionary(QVariantMap &properties, const char *name, const QVariantMap &dictionary)
{
    if (!dictionary.isEmpty())
        properties.insert(QLatin1String(name), dictionary);
}

} // namespace

// No problem pointer is passed to open, so every failure, a missing file as much as a damaged one,
// comes back as the same empty result. Callers that need the reason open the ImageSource
// themselves.
std::optional<QVariantMap> ImagePropertiesReader::read(const QString &path)
{
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path);
    if (!source)
        return std::nullopt;
    return source->properties();
}

// The size goes in as stored, not turned; the orientation is a separate entry that a reader of the
// dictionary has to apply.
QVariantMap ImagePropertiesReader::fromParts(QSize size, RasterFormat format,
                                             QImage::Format pixelFormat,
                                             const ImageContainer::Walk &walk,
                                             const Exiv2Metadata &metadata)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("PixelWidth"), size.width());
    properties.insert(QStringLiteral("PixelHeight"), size.height());
    // The aspect is only asked for when there is no resolution, so the two pairs of keys never
    // appear together.
    if (const auto dpi = dpiOf(metadata, walk)) {
        properties.insert(QStringLiteral("DPIWidth"), dpi->x());
        properties.insert(QStringLiteral("DPIHeight"), dpi->y());
    } else if (const auto aspect = aspectOf(metadata, walk)) {
        properties.insert(QStringLiteral("PixelAspectX"), aspect->x());
        properties.insert(QStringLiteral("PixelAspectY"), aspect->y());
    }
    properties.insert(QStringLiteral("ColorModel"),
                      colorModelOf(format, walk, metadata, pixelFormat));
    const QString profileName = ImageContainer::iccDescription(metadata.iccProfile());
    if (!profileName.isEmpty())
        properties.insert(QStringLiteral("ProfileName"), profileName);
    if (const auto orientation = orientationOf(metadata))
        properties.insert(QStringLiteral("Orientation"), *orientation);

    putDictionary(properties, "{Exif}", exifDictionary(metadata));
    putDictionary(properties, "{TIFF}", tiffDictionary(metadata));
    putDictionary(properties, "{GPS}", gpsDictionary(metadata));
    putDictionary(properties, "{IPTC}", iptcDictionary(metadata));
    putDictionary(properties, "{ExifAux}", exifAuxDictionary(metadata));
    return properties;
}
