#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgba64>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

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

// Whether pixels described by `profile` change when converted to sRGB: an RGB profile
// LittleCMS reads, other than sRGB.
bool needsConversion(const QByteArray &profile);
// `image` converted in place to sRGB from `profile` when needsConversion(); left as it is
// otherwise (no profile, an unreadable one, or one of CMYK pixels converted when decoded).
// False, with the reason, only when the conversion failed.
bool convertToSrgb(QImage &image, const QByteArray &profile, QString *problem);

// CMYK samples without a profile: (1 - C)(1 - K) for each colour (`inverted` as in
// convert()), and the warning that says so.
void plainCmykRow(const uchar *cmyk, QRgb *out, int width, bool inverted);
void plainCmykRow(const quint16 *cmyk, QRgba64 *out, int width);
QString unmanagedCmykWarning(const QByteArray &profile);

// Rows of CMYK samples, 4 a pixel, converted to sRGB through a CMYK profile: bytes into
// opaque RGB32, or (`deep`) native 16-bit words into opaque RGBA64 words.
class CmykRows
{
public:
    // Nothing when `profile` is not a CMYK profile LittleCMS can convert from. `inverted`: the
    // inks as Adobe's writers store them, 255 for none.
    static std::optional<CmykRows> make(const QByteArray &profile, bool inverted,
                                        bool deep = false);
    void convert(const uchar *cmyk, QRgb *out, int width) const;
    void convert(const quint16 *cmyk, QRgba64 *out, int width) const;

private:
    struct Release
    {
        void operator()(void *transform) const;
    };
    std::unique_ptr<void, Release> m_transform;
};

} // namespace ColourTransform
