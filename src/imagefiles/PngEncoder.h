#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// PNG on all cores: the picture is cut into strips of rows, each filtered (the filter chosen
// per row) and deflated apart with the data before it as its dictionary, and the strips are
// joined into one zlib stream. The bytes depend on the picture only, never on the thread
// count. 16-bit pictures are written with 16 bits per sample; an ICC profile the image carries
// is embedded.
namespace PngEncoder {

// The deflate level, chosen by measurement on photos (see bench/imagefiles).
constexpr int deflateLevel = 4;

// threads <= 0: one per core. Returns the PNG, or an empty array with *errorString set.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr,
                  int level = deflateLevel);

} // namespace PngEncoder
