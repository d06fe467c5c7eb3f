#pragma once

#include "imagefiles/ImageContainer.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <optional>

class Exiv2Metadata;

// The properties of the first image in a file, with the key names and nesting that the rest of
// the program expects of an image source:
//   "PixelWidth", "PixelHeight" (int, as stored), "DPIWidth", "DPIHeight" (double, only when the
//   file states a resolution), "PixelAspectX", "PixelAspectY" (int, only when the file states
//   no resolution but an aspect without unit, in lowest terms), "ColorModel" ("RGB", "Gray",
//   "CMYK"), "ProfileName" (the ICC description, when there is one), "Orientation" (int 1..8, when
//   stated), and the sub-maps
//   "{Exif}", "{TIFF}", "{GPS}", "{IPTC}", "{ExifAux}" (each present only when it has entries).
// Pixels come from QImageReader, metadata from exiv2, both over the bytes of one reading of
// the file (ImageSource).
class ImagePropertiesReader
{
public:
    // std::nullopt when the file is not an image. A damaged metadata block gives missing
    // entries, never a failure.
    static std::optional<QVariantMap> read(const QString &path);

    // The dictionary from what one reading of a file found.
    static QVariantMap fromParts(QSize storedSize, RasterFormat format,
                                 QImage::Format decodedFormat, const ImageContainer::Walk &walk,
                                 const Exiv2Metadata &metadata);
};
