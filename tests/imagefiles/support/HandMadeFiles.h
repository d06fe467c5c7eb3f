#pragma once

#include "support/TestPhotos.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

// Files built byte by byte, for the layouts Qt's writers do not produce.
namespace HandMadeFiles {

// Baseline JPEG with four components (Adobe marker, inverted CMYK) of an RGB image.
QByteArray cmykJpeg(const QImage &rgb);

// Uncompressed little-endian TIFF, one page per image, RGB or CMYK.
QByteArray tiff(const QList<QImage> &pages, bool cmyk);

// `jpeg` with an APP1 "Exif" segment holding `tiffPayload` right after its start marker.
QByteArray withExifSegment(const QByteArray &jpeg, const QByteArray &tiffPayload);

// The TIFF structure of a hostile EXIF block.
QByteArray craftedExif(TestPhotos::CraftedExif kind);

// A valid-looking RGBA PNG that states `size` and holds a few bytes of pixel data, or, with
// `dataBytes`, image data of that length that could hold the picture but does not.
QByteArray pngStatingSize(QSize size, qsizetype dataBytes = 0);

} // namespace HandMadeFiles
