#pragma once

#include <QImage>

namespace FlippedImage {

// Turns upright pixels back into the layout stored under an EXIF orientation, so that a reader
// applying that orientation shows them upright again. Orientations outside 2 to 8 return the
// image as given.
QImage RotateWithEXIF(const QImage &image, int orientation);

} // namespace FlippedImage
