#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A single-frame GIF: a palette of up to 256 colours made from an even sample of the rows,
// then the whole picture mapped onto it with serpentine Floyd-Steinberg dithering (exact nearest
// colours) and LZW-compressed, both in bands of rows on all cores. Bands are dithered and
// compressed apart (the dictionary restarts at each band), so the bytes depend on the picture only,
// never on the thread count. Pixels under half opacity become the one transparent colour.
namespace GifEncoder {

// threads <= 0: one per core. Returns the GIF, or an empty array with *errorString set.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr);

} // namespace GifEncoder
