#pragma once

#include "imagefiles/PhotoCodecs.h"

// JPEG XL through libjxl: the picture upright, its Exif and XMP boxes, and the ICC profile of
// the decoded pixels.
namespace JxlReader {

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem);
QImage decode(const QByteArray &bytes, QString *problem);

} // namespace JxlReader
