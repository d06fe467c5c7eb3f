#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace TiledTiffs {

// A grey (Grayscale8) or RGB picture in tiles of `tile` through libtiff, deflated; the edge
// tiles reach past the picture.
QByteArray write(const QImage &image, QSize tile);

} // namespace TiledTiffs
