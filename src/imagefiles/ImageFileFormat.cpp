#include "imagefiles/ImageFileFormat.h"

#include <QFileInfo>

namespace ImageFileFormats {

std::optional<ImageFileFormat> formatForExtension(const QString &extension)
{
    if (extension == u"png" || extension == u"PNG")
        return ImageFileFormat::PNG;
    if (extension == u"jpeg" || extension == u"JPEG" || extension == u"jpg" || extension == u"JPG")
        return ImageFileFormat::JPEG;
    if (extension == u"bmp" || extension == u"BMP")
        return ImageFileFormat::BMP;
    if (extension == u"tiff" || extension == u"TIFF")
        return ImageFileFormat::TIFF;
    if (extension == u"gif" || extension == u"GIF")
        return ImageFileFormat::GIF;
    return std::nullopt;
}

qsizetype formatIndex(const QStringList &offeredExtensions, const QString &fileType,
                      const QString &sourceExtension)
{
    const QString extension = fileType.isEmpty() ? sourceExtension.toLower() : fileType;
    return offeredExtensions.indexOf(extension);
}

ImageFileFormat formatAtIndex(const QStringList &offeredExtensions, qsizetype index)
{
    if (index < 0 || index >= offeredExtensions.size())
        return ImageFileFormat::JPEG;
    return formatForExtension(offeredExtensions.at(index)).value_or(ImageFileFormat::JPEG);
}

std::optional<ImageFileFormat> formatForPath(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"tif")
        return ImageFileFormat::TIFF;
    return formatForExtension(extension);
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
