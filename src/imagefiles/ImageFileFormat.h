#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The five formats the export writes, and how an extension picks one.
enum class ImageFileFormat
{
    JPEG,
    TIFF,
    BMP,
    GIF,
    PNG,
};

namespace ImageFileFormats {

// Extensions as users type them: "jpg", "jpeg", "tif", "tiff", "png", "bmp" and "gif" in any
// letter case. Anything else: std::nullopt.
std::optional<ImageFileFormat> formatForExtension(const QString &extension);

// Position in the offered list of the extension that names the chosen format. The chosen
// extension is fileType, or the source's extension when fileType is empty; -1 when its format
// is not offered or it names none.
qsizetype formatIndex(const QStringList &offeredExtensions, const QString &fileType,
                      const QString &sourceExtension);

// The format written for an index into the offered list; JPEG for an index outside it or an
// extension the table does not know.
ImageFileFormat formatAtIndex(const QStringList &offeredExtensions, qsizetype index);

// The format a path's extension names (formatForExtension of its suffix).
std::optional<ImageFileFormat> formatForPath(const QString &path);

// The file an export writes for an accepted path: the format its extension names, or JPEG with
// ".jpg" appended when it names none, so that a file's name never lies about its content.
struct ExportTarget
{
    QString path;
    ImageFileFormat format = ImageFileFormat::JPEG;
    bool extensionAppended = false;
};
ExportTarget exportTarget(const QString &path);

// The usual extension of a format, for names the program makes: "jpg", "tiff", "bmp", "gif",
// "png".
QString preferredExtension(ImageFileFormat format);

// "image/jpeg", "image/tiff", ...
QString mimeType(ImageFileFormat format);

// JPEG, TIFF and PNG carry EXIF, IPTC, XMP and ICC; BMP and GIF carry none.
bool carriesMetadata(ImageFileFormat format);

// Whether readers apply the orientation entry of this format, so that the pixels may be stored
// turned. JPEG and TIFF only: PNG readers mostly ignore it, BMP and GIF have none.
bool keepsStoredOrientation(ImageFileFormat format);

// TIFF and PNG hold 16 bits a sample; the others 8.
bool keepsDepth(ImageFileFormat format);

QString formatName(ImageFileFormat format);

} // namespace ImageFileFormats
