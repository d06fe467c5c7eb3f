#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// BMP written directly from the picture's rows, on all cores: 24-bit bottom-up for opaque
// pictures, 32-bit with an alpha mask (version 4 header) for pictures with alpha.
namespace BmpEncoder {

// threads <= 0: one per core. Returns the BMP, or an empty array with *errorString set.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr);

} // namespace BmpEncoder
