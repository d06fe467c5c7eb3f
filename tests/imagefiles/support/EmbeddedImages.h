#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Every picture a file holds, found the brute way and independently of the program's own
// search: each position where a JPEG, PNG or TIFF signature stands is decoded, in the file
// itself and in every zlib stream, base64 run and hexadecimal run found in it.
namespace EmbeddedImages {

struct Found
{
    QImage image;
    QString where; // "JPEG at byte 1234 of the file"
};

QList<Found> extract(const QByteArray &file);

// Peak signal-to-noise ratio in dB of the brightness of `image` against `original` scaled to
// its size.
double psnr(const QImage &image, const QImage &original);

} // namespace EmbeddedImages
