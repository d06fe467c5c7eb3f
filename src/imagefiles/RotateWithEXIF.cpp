#include "imagefiles/RotateWithEXIF.h"

#include <QTransform>

namespace FlippedImage {

namespace {

// Quarter turns go through QImage's exact 90-degree paths: no resampling, no blank border.
QImage quarterTurnCounterClockwise(const QImage &image)
{
    return image.transformed(QTransform().rotate(-90));
}

} // namespace

QImage RotateWithEXIF(const QImage &image, int orientation)
{
    if (image.isNull())
        return image;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return quarterTurnCounterClockwise(image).mirrored(false, true);
    case 6:
        return quarterTurnCounterClockwise(image);
    case 7:
        return quarterTurnCounterClockwise(image).mirrored(true, false);
    case 8:
        // Both mirrors after a counter-clockwise quarter turn: one clockwise quarter turn.
        return image.transformed(QTransform().rotate(90));
    default:
        return image;
    }
}

} // namespace FlippedImage
