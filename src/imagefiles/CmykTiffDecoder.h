#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The first image of a TIFF of CMYK inks (8 bits a sample, in strips) converted to sRGB
// through its embedded profile with LittleCMS, by the plain formula with a warning without one.
namespace CmykTiffDecoder {

// Whether the first image is in the layout decoded here; others go to the general reader.
bool takes(const QByteArray &tiff);
// RGB32, as stored (unturned); a null image with the reason in *problem.
QImage decode(const QByteArray &tiff, const QByteArray &icc, QStringList *warnings,
              QString *problem);

} // namespace CmykTiffDecoder
