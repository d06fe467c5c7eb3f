#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The properties of the first image in a file, with the key names and nesting that the rest of
// the program expects of an image source:
//   "PixelWidth", "PixelHeight" (int, as stored), "DPIWidth", "DPIHeight" (double, only when the
//   file states a resolution), "ColorModel" ("RGB", "Gray", "CMYK"), "ProfileName" (the ICC
//   description, when there is one), "Orientation" (int 1..8, when stated), and the sub-maps
//   "{Exif}", "{TIFF}", "{GPS}", "{IPTC}", "{ExifAux}" (each present only when it has entries).
// Pixels come from QImageReader (format decided by content), metadata from exiv2.
class ImagePropertiesReader
{
public:
    // std::nullopt when the file is not an image. A damaged metadata block gives missing
    // entries, never a failure.
    static std::optional<QVariantMap> read(const QString &path);
};
