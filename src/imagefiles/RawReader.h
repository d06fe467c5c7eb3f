#pragma once

#include "imagefiles/PhotoCodecs.h"

// Camera raw files through LibRaw, developed to 16-bit sRGB with the camera's white balance and
// the camera's turn applied. The sensor data is developed or the file is refused: an embedded
// preview never stands in for the photo.
namespace RawReader {

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem);
QImage decode(const QByteArray &bytes, QString *problem);

} // namespace RawReader
