#include "imagefiles/PhotoFile.h"

#include "imagefiles/ImagePropertiesReader.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/ReadableFormats.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QtDebug>

namespace {

QString withoutTrailingSlashes(QString path)
{
    // Stops at one character so that the root "/" survives.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastComponent(const QString &path)
{
    // "/photos/trip/" gives "trip". Without a slash lastIndexOf is -1, so mid(0) returns the whole
    // name.
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutLastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // "a.jpg" has no folder and gives an empty string; "/a.jpg" gives "/", where left(0) would
    // have lost the root.
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// "IMG_1.JPG" gives "JPG"; a name that only starts with a dot has no extension.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), a leading dot (0) and a final dot, so "photo." gives an empty extension
    // too.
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

} // namespace

std::shared_ptr<PhotoFile> PhotoFile::initWithFileUrl(const QString &path, ImageProblem *problem)
{
    return initWithSource(path, ImageSource::open(path, problem));
}

std::shared_ptr<PhotoFile> PhotoFile::initWithSource(const QString &path,
                                                     std::shared_ptr<const ImageSource> source)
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
    if (source) {
        // The last page with a positive size decides, as for a TIFF with a small preview page
        // after the main one.
        file->m_width = source->lastPageSize().width();
        file->m_height = source->lastPageSize().height();
        file->m_metaInfoDict = source->properties();
        // A name that says no format it is read in gets the content's, for the export to
        // offer.
        if (!ReadableFormats::hasReadableExtension(path))
            file->m_fileExtension = ReadableFormats::usualExtension(source->format());
    }
    file->m_source = std::move(source);
    return file;
}

std::optional<QVariantMap> PhotoFile::exifDict(const QString &path)
{
    return ImagePropertiesReader::read(path);
}
