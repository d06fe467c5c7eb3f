#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// JPEG through libjpeg-turbo, reading 32-bit pictures in place. Full-resolution chroma (4:4:4)
// at quality 0.9 and above, 4:2:0 below. Alpha is not kept: the colour channels are written as
// stored (a premultiplied picture comes out flattened onto black); 16-bit pictures are rounded
// to 8 bits. An ICC profile the image carries is embedded.
namespace JpegEncoder {

// An application segment written right after the header (APP1 EXIF or XMP, APP13 IPTC, ...),
// so that metadata needs no second pass over the file.
struct Marker
{
    int code = 0xE1;
    QByteArray data;
};

// The quality 0.0 to 1.0 spread over the encoder's whole range (0 to 100); not a number: 90.
int quality100(float quality);

// True where chroma keeps the full resolution.
bool keepsFullChroma(float quality);

// Returns the JPEG, or an empty array with *errorString set.
QByteArray encode(const QImage &image, float quality, const QList<Marker> &markers = {},
                  QString *errorString = nullptr);

} // namespace JpegEncoder
