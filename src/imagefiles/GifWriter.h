#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes an image as a single-frame GIF in memory: a 256-colour palette chosen for the picture
// (libimagequant) with dithering, so that photos stay photos. Pixels under half opacity become
// the one transparent colour.
namespace GifWriter {

// Returns the GIF bytes, or an empty array with *errorString set.
QByteArray encode(const QImage &image, QString *errorString = nullptr);

} // namespace GifWriter
