#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The first image of a TIFF of CMYK inks converted to sRGB through its embedded profile with
// LittleCMS, by the plain formula with a warning without one: 8 or 16 bits a sample, samples
// side by side or in planes, in strips or tiles, with an alpha sample or further inks beside.
namespace CmykTiffDecoder {

struct Layout
{
    QImage::Format format = QImage::Format_Invalid; // what decode() gives
    qint64 workingBytes = 0; // what decoding holds beside that image: rows, a band of tiles
};

// The layout when the first image is one decoded here; others go to the general reader.
std::optional<Layout> layout(const QByteArray &tiff);
bool takes(const QByteArray &tiff);
// As stored (unturned): RGB32, ARGB32 with an alpha sample, RGBX64 or RGBA64 for 16 bits; a
// null image with the reason in *problem.
QImage decode(const QByteArray &tiff, const QByteArray &icc, QStringList *warnings,
              QString *problem);

} // namespace CmykTiffDecoder
