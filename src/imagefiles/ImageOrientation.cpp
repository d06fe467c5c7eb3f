/*
 * Turns an orientation number into Qt's transformation flags and applies such flags to decoded
 * pixels; ImageSource chains the two calls at the end of an upright decode.
 */
#include "imagefiles/ImageOrientation.h"

#include <QTransform>

namespace ImageOrientation {

QImageIOHandler::Transformations transformationFor(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

QImage transformed(const QImage &image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    // Qt composes its rotations from these flags: Rotate180 is mirror plus flip, and Rotate270 is
    // both plus Rotate90. So orientation 8 is mirrored, flipped and then turned 90 degrees
    // clockwise, 270 in all, with no branch of its own.
    QImage result = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                   transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        result = result.transformed(QTransform().rotate(90));
    return result;
}

} // namespace ImageOrientation
