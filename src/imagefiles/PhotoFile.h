#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class ImageSource;
struct ImageProblem;

// The file record of one photo, shared between the screen, the application state and export.
// Building it never fails: an unreadable file gives 0 x 0 pixels, size "0", no creation date
// and no properties. It keeps the one reading of the file it was built from (source()), so
// that the editor decodes the photo and the export reads its metadata without opening the
// file again.
class PhotoFile
{
public:
    // Fills every field from the file at `path` (a plain path despite the name), opening it
    // once; why it could not be read goes to *problem.
    static std::shared_ptr<PhotoFile> initWithFileUrl(const QString &path,
                                                      ImageProblem *problem = nullptr);
    // Fills every field from a reading already made (null: as for an unreadable file).
    static std::shared_ptr<PhotoFile> initWithSource(const QString &path,
                                                     std::shared_ptr<const ImageSource> source);

    // The properties of the first image in the file (see ImagePropertiesReader), or nothing
    // when it is not an image.
    static std::optional<QVariantMap> exifDict(const QString &path);

    const QString &filePath() const { return m_filePath; }
    const QString &fileName() const { return m_fileName; }
    const QString &fileExtension() const { return m_fileExtension; } // without the dot
    qint64 width() const { return m_width; }               // stored pixels, before any orientation
    qint64 height() const { return m_height; }             // stored pixels, before any orientation
    const QString &fileSize() const { return m_fileSize; } // bytes, decimal
    // "MMM-dd-yyyy hh:mm:s AP" in the user's locale and time zone.
    const std::optional<QString> &fileCreationDate() const { return m_fileCreationDate; }
    const QString &fileContainerFolderName() const { return m_fileContainerFolderName; }
    const QImage &thumbnailImg() const { return m_thumbnailImg; } // never filled
    const std::optional<QVariantMap> &metaInfoDict() const { return m_metaInfoDict; }
    const QString &fileURL() const { return m_fileURL; } // the same path as filePath()
    // The reading the record was built from; null when the file could not be read.
    const std::shared_ptr<const ImageSource> &source() const { return m_source; }

    void setFilePath(const QString &value) { m_filePath = value; }
    void setFileName(const QString &value) { m_fileName = value; }
    void setFileExtension(const QString &value) { m_fileExtension = value; }
    void setWidth(qint64 value) { m_width = value; }
    void setHeight(qint64 value) { m_height = value; }
    void setFileSize(const QString &value) { m_fileSize = value; }
    void setFileCreationDate(const std::optional<QString> &value) { m_fileCreationDate = value; }
    void setFileContainerFolderName(const QString &value) { m_fileContainerFolderName = value; }
    void setThumbnailImg(const QImage &value) { m_thumbnailImg = value; }
    void setMetaInfoDict(const std::optional<QVariantMap> &value) { m_metaInfoDict = value; }
    void setFileURL(const QString &value) { m_fileURL = value; }

private:
    QString m_filePath;
    QString m_fileName;
    QString m_fileExtension;
    qint64 m_width = 0;
    qint64 m_height = 0;
    QString m_fileSize = QStringLiteral("0");
    std::optional<QString> m_fileCreationDate;
    QString m_fileContainerFolderName;
    QImage m_thumbnailImg;
    std::optional<QVariantMap> m_metaInfoDict;
    QString m_fileURL;
    std::shared_ptr<const ImageSource> m_source;
};
