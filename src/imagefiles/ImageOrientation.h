#pragma once

#include <QImage>
#include <QImageIOHandler>

class QImageReader;

// EXIF orientations as Qt's readers express them, and their application to decoded pixels.
// Qt's readers apply the entry of JPEG and TIFF files themselves; for formats whose entry
// they do not see (a PNG keeps it in a text chunk) the metadata's orientation is applied here,
// so that every road shows the same picture.
namespace ImageOrientation {

// What a viewer does for orientation 1..8; none for anything else.
QImageIOHandler::Transformations transformationFor(int orientation);

// Mirror and flip first, then the quarter turn, as Qt's readers do.
QImage transformed(const QImage &image, QImageIOHandler::Transformations transformation);

// The orientation `reader` (on the file at `path`) would leave undone with auto-transform on:
// the file's metadata orientation when the decoder reports none of its own.
QImageIOHandler::Transformations missedBy(QImageReader &reader, const QString &path);

} // namespace ImageOrientation
