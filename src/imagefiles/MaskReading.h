#pragma once

#include "imagefiles/ImageProblem.h"

#include <QImage>
#include <QSize>

class ImageSource;

// A mask file read for an export: flattened onto black as the editor keeps its mask (so
// transparent parts weigh 0), held as its one channel that counts, the green one (Grayscale8).
// A mask that the export enlarges to the photo (a mask painted at a fitted size) comes at its
// own size: the export enlarges the one channel with the very values Qt's smooth scaling gives
// the colour picture. A plain PNG (PlainPngMask) larger than the photo both ways is reduced to
// it as it is inflated, each pixel the mean of the area it covers. Any other (shrunk, turned by
// its orientation, a grey or 16-bit file that Qt scales another way) comes decoded at the
// photo's size as Qt's reader scales it.
namespace MaskReading {

// `photoSize`: the photo upright. Null, with the reason in *problem, when it cannot be decoded.
QImage flattened(const ImageSource &source, QSize photoSize, ImageProblem *problem = nullptr);

// The green component of `image` flattened onto black (premultiplied where it has alpha), as
// FlippedImage::addBackgroundToImage(image, Qt::black) gives it; Grayscale8.
QImage flattenedGreen(const QImage &image);

} // namespace MaskReading
