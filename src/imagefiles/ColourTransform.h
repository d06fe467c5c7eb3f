#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Colour conversion through LittleCMS: pixels of any embedded profile into sRGB, for outputs
// that carry no profile and for sources that are not RGB (CMYK, YCCK), and RGB profiles made
// from the colour descriptions of newer formats (primaries and transfer code points, H.273).
namespace ColourTransform {

struct Chromaticity
{
    float x = 0;
    float y = 0;
};
struct Primaries
{
    Chromaticity red, green, blue, white;
};

// An ICC profile for these primaries and transfer; empty for sRGB (BT.709 primaries with an
// sRGB or BT.709 curve) and for what the code points leave unspecified.
QByteArray profileFor(int primariesCode, const Primaries &primaries, int transferCode);

// True when `profile` is one LittleCMS opens and it describes RGB, grey or CMYK pixels.
bool isUsable(const QByteArray &profile);
// True when converting from `profile` to sRGB would change nothing worth a conversion.
bool isSrgb(const QByteArray &profile);

// The image's pixels converted from `profile` to sRGB, alpha kept, in the image's own depth
// (8 or 16 bits). A null image with the reason in *problem when the profile is unusable or
// does not describe the image's colour space.
QImage toSrgb(const QImage &image, const QByteArray &profile, QString *problem);

// CMYK samples, 4 bytes a pixel (`inverted`: as Adobe writes them, 255 for no ink), converted
// to sRGB through `profile`.
QImage cmykToSrgb(const uchar *rows, qsizetype stride, QSize size, bool inverted,
                  const QByteArray &profile, QString *problem);

} // namespace ColourTransform
