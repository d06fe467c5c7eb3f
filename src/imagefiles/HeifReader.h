#pragma once

#include "imagefiles/PhotoCodecs.h"

// HEIF (HEIC) and AVIF through libheif: the primary image, with the container's turn applied,
// its EXIF and XMP blocks, and its ICC profile or a profile made from its nclx colour.
namespace HeifReader {

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem);
QImage decode(const QByteArray &bytes, QString *problem);

} // namespace HeifReader
