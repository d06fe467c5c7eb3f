#pragma once

#include "imagefiles/ImageFileFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes an image in one of the five formats, in memory. Nothing here touches a file.
namespace ImageEncoder {

// The JPEG quality 0.0 to 1.0 spread over the encoder's whole range (0 to 100).
int jpegQuality(float quality);

// TIFF is LZW-compressed; BMP and GIF are 8 bits per channel. An ICC profile the image carries
// is embedded by formats that can hold one. Returns an empty array and sets *errorString on
// failure.
QByteArray encode(const QImage &image, ImageFileFormat format, float quality,
                  QString *errorString = nullptr);

} // namespace ImageEncoder
