#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// TIFF through libtiff: RGB or RGBA (unassociated alpha), LZW with the horizontal predictor,
// strips compressed on all cores and handed to libtiff as they are. 16-bit pictures keep 16
// bits per sample; an ICC profile the image carries is embedded. The bytes depend on the
// picture only, never on the thread count.
namespace TiffEncoder {

// threads <= 0: one per core. Returns the TIFF, or an empty array with *errorString set.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr);

} // namespace TiffEncoder
