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

// The writer's own extension table: "png"/"PNG", "jpeg"/"JPEG", "jpg"/"JPG", "bmp"/"BMP",
// "tiff"/"TIFF", "gif"/"GIF", compared case-sensitively. Anything else: std::nullopt.
std::optional<ImageFileFormat> formatForExtension(const QString &extension);

// Position of the chosen extension in the offered list (exact match). The chosen extension is
// fileType, or the source's extension in lower case when fileType is empty; -1 when it is not
// offered.
qsizetype formatIndex(const QStringList &offeredExtensions, const QString &fileType,
                      const QString &sourceExtension);

// The format written for an index into the offered list; JPEG for an index outside it or an
// extension the table does not know.
ImageFileFormat formatAtIndex(const QStringList &offeredExtensions, qsizetype index);

// Case-insensitive lookup for paths typed on the command line ("tif" included).
std::optional<ImageFileFormat> formatForPath(const QString &path);

// JPEG, TIFF and PNG carry EXIF, IPTC, XMP and ICC; BMP and GIF carry none.
bool carriesMetadata(ImageFileFormat format);

// Whether readers apply the orientation entry of this format, so that the pixels may be stored
// turned. JPEG and TIFF only: PNG readers mostly ignore it, BMP and GIF have none.
bool keepsStoredOrientation(ImageFileFormat format);

QString formatName(ImageFileFormat format);

} // namespace ImageFileFormats
