#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// A JPEG of four components (CMYK, or YCCK which the decoder turns into CMYK) converted to
// sRGB through its embedded CMYK profile with LittleCMS. Without a usable profile the inks are
// converted by the plain formula, with a warning saying so.
namespace CmykJpegDecoder {

// RGB32; a null image with the reason in *problem.
QImage decode(const QByteArray &jpeg, const QByteArray &icc, QStringList *warnings,
              QString *problem);

} // namespace CmykJpegDecoder
