/*
 * Ties file extensions to the five export formats and answers questions about each format. Every
 * lookup by extension, whether for a list position, a path or an export target, ends in
 * formatForExtension, so all of them accept the same spellings. The functions keep no state and
 * can be called in any order.
 */
#include "imagefiles/ImageFileFormat.h"

#include <QFileInfo>

namespace ImageFileFormats {

std::optional<ImageFileFormat> formatForExtension(const QString &extension)
{
    const QString typed = extension.toLower();
    if (typed == u"png")
        return ImageFileFormat::PNG;
    if (typed == u"jpeg" || typed == u"jpg")
        return ImageFileFormat::JPEG;
    if (typed == u"bmp")
        return ImageFileFormat::BMP;
    if (typed == u"tiff" || typed == u"tif")
        return ImageFileFormat::TIFF;
    if (typed == u"gif")
        return ImageFileFormat::GIF;
    return std::nullopt;
}

qsizetype formatIndex(const QStringList &offeredExtensions, const QString &fileType,
                      const QString &sourceExtension)
{
    // A fileType that is set but names no format gives -1; the source's extension is consulted
    // only when fileType is empty.
    const std::optional<ImageFileFormat> chosen =
        formatForExtension(fileType.isEmpty() ? sourceExtension : fileType);
    if (!chosen)
        return -1;
    for (qsizetype i = 0; i < offeredExtensions.size(); ++i) {
        // Formats are compared, not spellings: with "png" and "jpeg" offered, a fileType of "JPG"
        // gives 1. If two offered extensions name the same format, the first one wins.
        if (formatForExtension(offeredExtensions.at(i)) == chosen)
            return i;
    }
    return -1;
}

ImageFileFormat formatAtIndex(const QStringList &offeredExtensions, qsizetype index)
{
    if (index < 0 || index >= offeredExtensions.size())
        return ImageFileFormat::JPEG;
    return formatForExtension(offeredExtensions.at(index)).value_or(ImageFileFormat::JPEG);
}

std::optional<ImageFileFormat> formatForPath(const QString &path)
{
    // suffix() is what follows the last dot, so "a.b.png" names PNG; a name without a dot has an
    // empty suffix, which names no format.
    return formatForExtension(QFileInfo(path).suffix());
}

ExportTarget exportTarget(const QString &path)
{
    // "photo.PNG" keeps its path and gives PNG, while "scan.v2" names no format and becomes
    // "scan.v2.jpg".
    if (const std::optional<ImageFileFormat> format = formatForPath(path))
        return {path, *format, false};
    // "photo." gets no second dot.
    const QString appended =
        path.endsWith(QLatin1Char('.')) ? QStringLiteral("jpg") : QStringLiteral(".jpg");
    return {path + appended, ImageFileFormat::JPEG, true};
}

QString preferredExtension(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::JPEG:
        return QStringLiteral("jpg");
    case ImageFileFormat::TIFF:
        return QStringLiteral("tiff");
    case ImageFileFormat::BMP:
        return QStringLiteral("bmp");
    case ImageFileFormat::GIF:
        return QStringLiteral("gif");
    case ImageFileFormat::PNG:
        return QStringLiteral("png");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new format is not handled.
    return {};
}

QString mimeType(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::JPEG:
        return QStringLiteral("image/jpeg");
    case ImageFileFormat::TIFF:
        return QStringLiteral("image/tiff");
    case ImageFileFormat::BMP:
        return QStringLiteral("image/bmp");
    case ImageFileFormat::GIF:
        return QStringLiteral("image/gif");
    case ImageFileFormat::PNG:
        return QStringLiteral("image/png");
    }
    return {};
}

bool carriesMetadata(ImageFileFormat format)
{
    return format == ImageFileFormat::JPEG || format == ImageFileFormat::TIFF ||
           format == ImageFileFormat::PNG;
}

bool keepsStoredOrientation(ImageFileFormat format)
{
    return format == ImageFileFormat::JPEG || format == ImageFileFormat::TIFF;
}

bool keepsDepth(ImageFileFormat format)
{
    return format == ImageFileFormat::TIFF || format == ImageFileFormat::PNG;
}

QString formatName(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::JPEG:
        return QStringLiteral("JPEG");
    case ImageFileFormat::TIFF:
        return QStringLiteral("TIFF");
    case ImageFileFormat::BMP:
        return QStringLiteral("BMP");
    case ImageFileFormat::GIF:
        return QStringLiteral("GIF");
    case ImageFileFormat::PNG:
        return QStringLiteral("PNG");
    }
    return {};
}

} // namespace ImageFileFormats
