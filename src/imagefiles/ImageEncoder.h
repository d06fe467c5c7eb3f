#pragma once

#include "imagefiles/ImageFileFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes an image in one of the five formats, in memory. Nothing here touches a file.
namespace ImageEncoder {

// The JPEG quality 0.0 to 1.0 spread over the encoder's whole range (0 to 100).
int jpegQuality(float quality);

// TIFF is LZW-compressed with the horizontal predictor; TIFF and PNG keep 16 bits per sample
// of deep pictures, BMP, GIF and JPEG get 8 bits, rounded. An ICC profile the image carries is
// embedded by formats that can hold one. The work is spread over `threads` threads (<= 0: one
// per core); the bytes are the same for any count. Returns an empty array and sets
// *errorString on failure.
QByteArray encode(const QImage &image, ImageFileFormat format, float quality,
                  QString *errorString = nullptr, int threads = 0);

} // namespace ImageEncoder
