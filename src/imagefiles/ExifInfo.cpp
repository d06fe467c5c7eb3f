/*
 * Flattens the nested image-properties dictionary into the fields of one record. Both static
 * initialisers start from a fresh record and end in resetAllWithDict, which reads the top-level
 * keys first and then the optional blocks {Exif}, {TIFF}, {GPS}, {IPTC} and {ExifAux}. Text fields
 * go through entry and describe, so a missing key becomes nullopt and a present value becomes its
 * text. Number fields use the QVariant conversions, which give 0 for a missing key.
 */
#include "imagefiles/ExifInfo.h"

#include "imagefiles/ImagePropertiesReader.h"

#include <QStringList>
#include <QVariantList>

namespace {

// A dictionary value as text: strings as they are, numbers in their shortest decimal form,
// lists joined with ",".
QString describe(const QVariant &value)
{
    // Lists are taken apart here because toString does not join their elements. The recursion
    // flattens nested lists: {100, {200, 400}} gives "100,200,400", and an empty list gives an
    // empty text.
    if (value.metaType().id() == QMetaType::QVariantList ||
        value.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts.append(describe(element));
        return parts.join(QLatin1Char(','));
    }
    return value.toString();
}

// Gives nullopt both for a missing key and for an invalid QVariant. A value whose text is empty
// still counts as present.
ExifInfo::Text entry(const QVariantMap &map, const char *key)
{
    const auto found = map.constFind(QLatin1String(key));
    if (found == map.cend() || !found->isValid())
        return std::nullopt;
    return describe(*found);
}

// What "%@" prints: the value, or "(null)" for a missing one.
QString formatted(const QVariantMap &map, const char *key)
{
    return entry(map, key).value_or(QStringLiteral("(null)"));
}

// A value of any other type under the key counts as absent, so the caller skips the whole block
// and leaves its fields as they were.
std::optional<QVariantMap> subDictionary(const QVariantMap &map, const char *key)
{
    const auto found = map.constFind(QLatin1String(key));
    if (found == map.cend() || found->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return found->toMap();
}

} // namespace

ExifInfo ExifInfo::initWithFile(const QString &path)
{
    ExifInfo info;
    info.resetAllWithDict(exifForFile(path));
    return info;
}

ExifInfo ExifInfo::initWithDict(const std::optional<QVariantMap> &dict)
{
    ExifInfo info;
    info.resetAllWithDict(dict);
    return info;
}

std::optional<QVariantMap> ExifInfo::exifForFile(const QString &path)
{
    return ImagePropertiesReader::read(path);
}

// Clears nothing beforehand. On a record already in use, the fields of an absent block keep their
// old values, while most fields of a present block are overwritten, with nullopt where the key is
// missing.
void ExifInfo::resetAllWithDict(const std::optional<QVariantMap> &dict)
{
    if (!dict)
        return;
    const QVariantMap &d = *dict;

    m_profileName = entry(d, "ProfileName");
    m_pixelWidth = d.value(QStringLiteral("PixelWidth")).toInt();
    m_pixelHeight = d.value(QStringLiteral("PixelHeight")).toInt();
    // A missing side shows in the text: no PixelWidth and a height of 3000 give "(null) x 3000",
    // although m_pixelWidth is then 0.
    m_imageSize =
        QStringLiteral("%1 x %2").arg(formatted(d, "PixelWidth"), formatted(d, "PixelHeight"));
    m_colorModel = entry(d, "ColorModel");
    m_dpiHeight = 0;
    m_dpiWidth = 0;

    const int o = d.value(QStringLiteral("Orientation")).toInt();
    const int w = int(d.value(QStringLiteral("PixelWidth")).toFloat());
    const int h = int(d.value(QStringLiteral("PixelHeight")).toFloat());
    // Orientations 5 to 8 include a quarter turn, so the sides swap: 4000 x 3000 pixels give "3000
    // x 4000" for 6 but stay "4000 x 3000" for 3 or for a missing orientation.
    const bool quarterTurn = o >= 5 && o <= 8;
    m_imageSizeToDisplay = QString::asprintf("%d x %d", quarterTurn ? h : w, quarterTurn ? w : h);

    // Both keys are required. With one alone the two numbers stay at the 0 set above and
    // m_imageDPI is not touched.
    if (d.contains(QStringLiteral("DPIWidth")) && d.contains(QStringLiteral("DPIHeight"))) {
        m_dpiWidth = d.value(QStringLiteral("DPIWidth")).toDouble();
        m_dpiHeight = d.value(QStringLiteral("DPIHeight")).toDouble();
        m_imageDPI = QString::asprintf("%.1f x %.1f", m_dpiWidth, m_dpiHeight);
    }

    if (const auto e = subDictionary(d, "{Exif}")) {
        m_rating = entry(*e, "Rating");
        // The unit is added only to a present value, so a missing focal length stays nullopt and
        // never reads " mm".
        const Text focal = entry(*e, "FocalLength");
        m_folcalLength = focal ? Text(*focal + QStringLiteral(" mm")) : std::nullopt;
        m_exposureBias =
            e->contains(QStringLiteral("ExposureBiasValue"))
                ? Text(QString::asprintf("%.2f EV",
                                         e->value(QStringLiteral("ExposureBiasValue")).toDouble()))
                : std::nullopt;
        // Unlike its neighbours, this field keeps its earlier value when the key is missing.
        if (const Text iso = entry(*e, "ISOSpeedRatings"))
            m_isoSpeedRating = iso;
        m_exposureProgram = entry(*e, "ExposureProgram");
        m_meteringMode = entry(*e, "MeteringMode");
        m_lightSource = entry(*e, "LightSource");
        m_sensingMethod = entry(*e, "SensingMethod");
        m_sceneCaptureType = entry(*e, "SceneCaptureType");
        m_digitalZoomRatio = entry(*e, "DigitalZoomRatio");
        m_colorSpace = entry(*e, "ColorSpace");
        m_flashFired = e->value(QStringLiteral("Flash")).toDouble() != 0 ? 1 : 0;
        m_userComment = entry(*e, "UserComment");
    }

    if (const auto t = subDictionary(d, "{TIFF}")) {
        m_cameraMaker = entry(*t, "Make");
        m_cameraModel = entry(*t, "Model");
        m_orientation = t->value(QStringLiteral("Orientation")).toInt();
        m_editingSoftware = entry(*t, "Software");
    }

    if (const auto g = subDictionary(d, "{GPS}")) {
        m_gpsLatitude = g->value(QStringLiteral("Latitude")).toDouble();
        m_gpsLongitude = g->value(QStringLiteral("Longitude")).toDouble();
        m_gpsLatitudeRef = entry(*g, "LatitudeRef");
        m_gpsLongitudeRef = entry(*g, "LongitudeRef");
        m_gpsAltitude = g->value(QStringLiteral("Altitude")).toDouble();
    }

    if (const auto iptc = subDictionary(d, "{IPTC}")) {
        // Several keywords arrive as a list and are joined by describe; without the key the
        // earlier text stays.
        if (const Text keywords = entry(*iptc, "Keywords"))
            m_keywords = keywords;
    }

    if (const auto x = subDictionary(d, "{ExifAux}"))
        m_cameraLensModel = entry(*x, "LensModel");
}

// Most texts become present but empty, so has_value() turns true for them, whereas m_meteringMode
// and m_captureDate go back to nothing. Fields not named here, such as the file name, the file
// size and the GPS numbers, keep their values.
void ExifInfo::commmonInit()
{
    const QString empty;
    for (Text *text :
         {&m_profileName,      &m_imageSize,        &m_colorModel,         &m_imageDPI,
          &m_rating,           &m_folcalLength,     &m_exposureBias,       &m_isoSpeedRating,
          &m_exposureMode,     &m_exposureProgram,  &m_lightSource,        &m_sensingMethod,
          &m_sceneCaptureType, &m_digitalZoomRatio, &m_colorSpace,         &m_cameraMaker,
          &m_cameraModel,      &m_editingSoftware,  &m_gpsLatitudeRef,     &m_gpsLongitudeRef,
          &m_keywords,         &m_cameraLensModel,  &m_imageSizeToDisplay, &m_userComment})
        *text = empty;
    m_pixelWidth = 0;
    m_pixelHeight = 0;
    m_dpiWidth = 0;
    m_dpiHeight = 0;
    m_captureDate.reset();
    m_meteringMode.reset();
    m_orientation = -1;
    m_flashFired = -1;
}
