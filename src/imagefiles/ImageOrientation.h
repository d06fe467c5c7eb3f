#pragma once

#include <QImage>
#include <QImageIOHandler>

// EXIF orientations as Qt's readers express them, and their application to decoded pixels.
// Pixels are decoded as stored and turned here by the metadata's orientation, for every
// format alike, so that every road shows the same picture.
namespace ImageOrientation {

// What a viewer does for orientation 1..8; none for anything else.
QImageIOHandler::Transformations transformationFor(int orientation);

// Mirror and flip first, then the quarter turn, as Qt's readers do.
QImage transformed(const QImage &image, QImageIOHandler::Transformations transformation);

} // namespace ImageOrientation
