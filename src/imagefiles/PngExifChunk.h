#pragma once

#include <QByteArray>

// A PNG's EXIF where readers look for it first: exiv2 writes it as a "Raw profile type exif"
// text chunk (hexadecimal in zTXt), which is moved here into an eXIf chunk before the image
// data, the TIFF structure as it is.
namespace PngExifChunk {

// `png` with its EXIF profile moved into eXIf; unchanged when it holds no such profile, already
// has an eXIf chunk, or the profile cannot be read.
QByteArray moved(const QByteArray &png);

} // namespace PngExifChunk
