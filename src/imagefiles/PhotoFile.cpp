#include "imagefiles/PhotoFile.h"

#include "imagefiles/ImagePropertiesReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QtDebug>
#include <algorithm>

namespace {

// A crafted TIFF may claim any number of pages; real ones stop long before this.
constexpr int kMaxPages = 1024;

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutLastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// "IMG_1.JPG" gives "JPG"; a name that only starts with a dot has no extension.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

QString creationDateText(const QFileInfo &info)
{
    // Not every file system records a birth time; the last change is the nearest fact then.
    QDateTime date = info.birthTime();
    if (!date.isValid())
        date = info.lastModified();
    const QDateTime local = date.toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(local, QStringLiteral("MMM-dd-yyyy")) + QLatin1Char(' ') +
           locale.toString(local, QStringLiteral("hh:mm:s AP"));
}

// The last page with a positive size decides, as for a TIFF with a small preview page after
// the main one.
QSize storedPixelSize(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {0, 0};
    // Asked before size(): Qt's TIFF reader counts wrongly once it has read a header.
    const int pages = reader.format() == "tiff" ? reader.imageCount() : 1;
    int width = 0;
    int height = 0;
    auto take = [&](QSize size) {
        if (size.width() > 0)
            width = size.width();
        if (size.height() > 0)
            height = size.height();
    };
    if (pages <= 1) {
        take(reader.size());
    } else {
        for (int page = 0; page < std::min(pages, kMaxPages); ++page)
            if (reader.jumpToImage(page))
                take(reader.size());
    }
    return {width, height};
}

} // namespace

std::shared_ptr<PhotoFile> PhotoFile::initWithFileUrl(const QString &path)
{
    auto file = std::make_shared<PhotoFile>();
    const QFileInfo info(path);
    const bool attributesRead = info.exists();
    file->m_fileSize = QString::number(attributesRead ? qulonglong(info.size()) : 0ULL);
    file->m_fileContainerFolderName = lastComponent(withoutLastComponent(path));
    file->m_fileURL = path;
    file->m_filePath = path;
    file->m_fileName = lastComponent(path);
    file->m_fileExtension = extensionOf(file->m_fileName);
    if (attributesRead)
        file->m_fileCreationDate = creationDateText(info);
    else
        qInfo() << "Not found";

    const QSize size = storedPixelSize(path);
    file->m_width = size.width();
    file->m_height = size.height();
    file->m_metaInfoDict = exifDict(path);
    return file;
}

std::optional<QVariantMap> PhotoFile::exifDict(const QString &path)
{
    return ImagePropertiesReader::read(path);
}
