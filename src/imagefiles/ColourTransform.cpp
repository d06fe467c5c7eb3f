/*
 * Converts pixels to sRGB with LittleCMS and builds RGB profiles from colour code points. Whole
 * images go through toSrgb(), which opens the profile, brings the pixels to a layout LittleCMS
 * reads and transforms them row by row; convertToSrgb() calls it only when needsConversion() finds
 * an RGB profile that isSrgb() does not take for sRGB. CMYK arrives as rows: make() sets up a
 * transform that convert() reuses, while plainCmykRow() works without a profile. Handles sit in
 * owning pointers, so early returns release them.
 */
#include "imagefiles/ColourTransform.h"

#include <lcms2.h>
#include <memory>

namespace ColourTransform {

namespace {

// Relative colorimetric, as image tools convert by default: colours inside sRGB stay exact.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;

// LittleCMS handles are plain void pointers, so profiles and transforms need separate deleter
// types: closing one as the other would corrupt memory. unique_ptr skips the deleter for null, so
// a failed open needs no special care.
struct ProfileClose
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
struct TransformDelete
{
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;
struct CurveFree
{
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};

Profile openProfile(const QByteArray &icc)
{
    // Empty input gives the same null handle as a failed open, so callers have one case to test.
    if (icc.isEmpty())
        return Profile();
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

// The transfer curve of an H.273 code point as a parametric curve (type 4: a power with a
// linear segment); nothing for curves such as PQ and HLG that no such curve describes.
std::unique_ptr<cmsToneCurve, CurveFree> curveFor(int transferCode)
{
    // The order is g, a, b, c, d: y = (a*x + b)^g from x = d upwards and y = c*x below it. Entries
    // left at zero put d at 0, so the power covers the whole range.
    double params[5] = {};
    switch (transferCode) {
    // The two pieces meet at d: 0.081 / 4.5 = 0.018, and ((0.081 + 0.099) / 1.099)^(1 / 0.45) is
    // about 0.018 too. Changing one constant alone would put a step in the shadows.
    case 1: // BT.709
    case 6:
    case 14:
    case 15:
        params[0] = 1 / 0.45;
        params[1] = 1 / 1.099;
        params[2] = 0.099 / 1.099;
        params[3] = 1 / 4.5;
        params[4] = 0.081;
        break;
    case 4: // gamma 2.2
        params[0] = 2.2;
        params[1] = 1;
        params[4] = 0;
        break;
    case 5: // gamma 2.8
        params[0] = 2.8;
        params[1] = 1;
        break;
    case 8: // linear
        params[0] = 1;
        params[1] = 1;
        break;
    case 2: // unspecified: taken as sRGB's, as viewers do
    case 13:
        params[0] = 2.4;
        params[1] = 1 / 1.055;
        params[2] = 0.055 / 1.055;
        params[3] = 1 / 12.92;
        params[4] = 0.04045;
        break;
    default:
        return nullptr;
    }
    return std::unique_ptr<cmsToneCurve, CurveFree>(
        cmsBuildParametricToneCurve(nullptr, 4, params));
}

QByteArray saved(cmsHPROFILE profile)
{
    // The first call, without a buffer, asks for the size; the second writes that many bytes.
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    return bytes;
}

Profile srgb()
{
    return Profile(cmsCreate_sRGBProfile());
}

// Zero stands for a format LittleCMS is not given directly; workingFormat() relies on that to
// decide what must be converted first.
cmsUInt32Number lcmsFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB888:
        return TYPE_RGB_8;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        return TYPE_RGBA_8;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // QRgb is one native 0xAARRGGBB word, so its bytes lie as B, G, R, A on little-endian
        // machines and as A, R, G, B on big-endian ones.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return TYPE_RGBA_16;
    case QImage::Format_Grayscale8:
        return TYPE_GRAY_8;
    case QImage::Format_Grayscale16:
        return TYPE_GRAY_16;
    default:
        return 0;
    }
}

// The formats converted as they are; others are brought to the nearest of these first.
QImage::Format workingFormat(const QImage &image, bool grey)
{
    // Depth counts bits a pixel, not a channel: a 32-bit image of grey pixels goes to 16-bit grey,
    // an 8-bit one to 8-bit grey.
    if (grey && image.isGrayscale())
        return image.depth() > 8 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    // Grayscale16 is named apart because its depth is 16, below the limit that catches the 64-bit
    // formats.
    const bool deep = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
    // Premultiplied pixels become straight ones here; the profile's curves apply to the colour
    // itself, not to colour already scaled by alpha.
    if (image.hasAlphaChannel())
        return deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
    // A grey image gets here when the profile is not grey; it must gain three channels, as an RGB
    // transform cannot read one.
    if (lcmsFormat(image.format()) != 0 && !image.isGrayscale())
        return image.format();
    return deep ? QImage::Format_RGBX64 : QImage::Format_RGB888;
}

// The sRGB image a converted row goes into: RGB in the depth of the input.
QImage::Format outputFormat(QImage::Format input)
{
    switch (input) {
    case QImage::Format_Grayscale8:
        return QImage::Format_RGB888;
    case QImage::Format_Grayscale16:
        return QImage::Format_RGBX64;
    default:
        return input;
    }
}

// Goes line by line because the two images may pad their rows differently. With a line count of 1
// the stride arguments have no effect and stay 0.
void runRows(cmsHTRANSFORM transform, const uchar *rows, qsizetype stride, QImage &out)
{
    const cmsUInt32Number width = cmsUInt32Number(out.width());
    for (int y = 0; y < out.height(); ++y)
        cmsDoTransformLineStride(transform, rows + y * stride, out.scanLine(y), width, 1, 0, 0, 0,
                                 0);
}

} // namespace

QByteArray profileFor(int primariesCode, const Primaries &p, int transferCode)
{
    const bool srgbPrimaries = primariesCode == 1 || primariesCode == 2;
    const bool srgbCurve = transferCode == 1 || transferCode == 2 || transferCode == 6 ||
                           transferCode == 13 || transferCode == 14 || transferCode == 15;
    // Primaries 1 with transfer 13 stop here, while primaries 1 with transfer 4 go on and get a
    // profile of their own.
    if (srgbPrimaries && srgbCurve)
        return {};
    // Turning a chromaticity into XYZ divides by y, so a zero cannot be used; a
    // default-constructed Primaries ends here.
    if (p.white.y <= 0 || p.red.y <= 0 || p.green.y <= 0 || p.blue.y <= 0)
        return {};
    const auto curve = curveFor(transferCode);
    if (!curve)
        return {};
    const cmsCIExyY white{p.white.x, p.white.y, 1};
    const cmsCIExyYTRIPLE primaries{
        {p.red.x, p.red.y, 1}, {p.green.x, p.green.y, 1}, {p.blue.x, p.blue.y, 1}};
    // The channels share one curve. The profile takes copies, so the curve is still freed once, by
    // its owner.
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    return saved(profile.get());
}

bool isUsable(const QByteArray &icc)
{
    const Profile profile = openProfile(icc);
    if (!profile)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    return space == cmsSigRgbData || space == cmsSigGrayData || space == cmsSigCmykData;
}

bool isSrgb(const QByteArray &icc)
{
    const Profile profile = openProfile(icc);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        return false;
    // The colorants and curve of sRGB within a small tolerance, checked through a transform
    // of a few colours rather than by the profile's description, which any profile may claim.
    const Profile target = srgb();
    const Transform transform(cmsCreateTransform(profile.get(), TYPE_RGB_16, target.get(),
                                                 TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform)
        return false;
    // Six colours of three words: the primaries, a middle grey, white and a mixed colour. The grey
    // shows a different curve, the others different colorants.
    const quint16 in[] = {65535, 0,     0,     0,     65535, 0,     0,     0,     65535,
                          32768, 32768, 32768, 65535, 65535, 65535, 16384, 49152, 8192};
    quint16 out[std::size(in)] = {};
    cmsDoTransform(transform.get(), in, out, std::size(in) / 3);
    // 160 of 65535 is about 0.6 of an 8-bit step. With sRGB's primaries but a plain 2.2 power
    // curve, 32768 comes out near 33020, some 250 away, so that profile counts as different.
    for (size_t i = 0; i < std::size(in); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 160)
            return false;
    return true;
}

QImage toSrgb(const QImage &image, const QByteArray &icc, QString *problem)
{
    const Profile source = openProfile(icc);
    if (!source) {
        *problem = QStringLiteral("its colour profile cannot be read");
        return {};
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    // CMYK passes isUsable() but is refused here: its pixels take the row functions below.
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        *problem = QStringLiteral("its colour profile does not describe RGB or grey pixels");
        return {};
    }
    const QImage::Format working = workingFormat(image, space == cmsSigGrayData);
    const bool grey = working == QImage::Format_Grayscale8 || working == QImage::Format_Grayscale16;
    // Colour pixels cannot be fed to a transform with a single grey input channel.
    if (space == cmsSigGrayData && !grey) {
        *problem = QStringLiteral("its grey colour profile does not fit its colour pixels");
        return {};
    }
    const QImage in = image.format() == working ? image : image.convertToFormat(working);
    QImage out(in.size(), outputFormat(working));
    if (in.isNull() || out.isNull()) {
        *problem = QStringLiteral("not enough memory");
        return {};
    }
    const cmsUInt32Number outFormat = lcmsFormat(out.format());
    const bool alpha = in.hasAlphaChannel();
    if (!alpha)
        out.fill(Qt::white); // the padding byte or word of an opaque format stays opaque
    const Profile target = srgb();
    // LittleCMS leaves extra channels unwritten unless told to copy them; without the flag the
    // alpha of the new image would stay uninitialised.
    const Transform transform(cmsCreateTransform(source.get(), lcmsFormat(working), target.get(),
                                                 outFormat, kIntent,
                                                 alpha ? cmsFLAGS_COPY_ALPHA : 0));
    if (!transform) {
        *problem = QStringLiteral("its colour profile cannot be converted to sRGB");
        return {};
    }
    runRows(transform.get(), in.constBits(), in.bytesPerLine(), out);
    // The output is a new image, so the resolution has to be carried over by hand.
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

bool needsConversion(const QByteArray &icc)
{
    const Profile profile = openProfile(icc);
    if (!profile)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    // Grey stays as it is: the rendering may have gained colour (a vignette's) that a grey
    // profile cannot describe.
    return space == cmsSigRgbData && !isSrgb(icc);
}

bool convertToSrgb(QImage &image, const QByteArray &icc, QString *problem)
{
    // A null image or a profile that asks for no conversion, even an unreadable one, counts as
    // success.
    if (image.isNull() || !needsConversion(icc))
        return true;
    QString why;
    QImage converted = toSrgb(image, icc, &why);
    if (converted.isNull()) {
        *problem = QStringLiteral("The colours could not be converted to sRGB: %1").arg(why);
        return false;
    }
    // Replaced only once the conversion has succeeded, so on failure the caller keeps the original
    // pixels.
    image = std::move(converted);
    return true;
}

void plainCmykRow(const uchar *cmyk, QRgb *out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4) {
        // Yields the light an ink lets through, which inverted samples already hold. For C 0, M
        // 128, Y 255, K 51 not inverted, k is 204 and the pixel is 204, 101, 0.
        const auto ink = [&](int i) { return inverted ? cmyk[i] : 255 - cmyk[i]; };
        const int k = ink(3);
        out[x] = qRgb(ink(0) * k / 255, ink(1) * k / 255, ink(2) * k / 255);
    }
}

void plainCmykRow(const quint16 *cmyk, QRgba64 *out, int width)
{
    for (int x = 0; x < width; ++x, cmyk += 4) {
        // Unsigned on purpose: 65535 * 65535 is 4294836225, which fits 32 unsigned bits but
        // overflows an int.
        const auto ink = [&](int i) { return quint32(65535 - cmyk[i]); };
        const quint32 k = ink(3);
        out[x] = qRgba64(quint16(ink(0) * k / 65535), quint16(ink(1) * k / 65535),
                         quint16(ink(2) * k / 65535), 65535);
    }
}

QString unmanagedCmykWarning(const QByteArray &profile)
{
    return QStringLiteral("Its CMYK colours are converted without a colour profile (%1): they "
                          "may look different in print")
        .arg(profile.isEmpty() ? QStringLiteral("it has none")
                               : QStringLiteral("its own is not a usable CMYK one"));
}

void CmykRows::Release::operator()(void *transform) const
{
    cmsDeleteTransform(transform);
}

// The transform does not need its profiles once created, so both may close on return.
std::optional<CmykRows> CmykRows::make(const QByteArray &icc, bool inverted, bool deep)
{
    const Profile source = openProfile(icc);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData)
        return std::nullopt;
    const Profile target = srgb();
    CmykRows rows;
    // The layouts fixed here must match the convert() overload used later: words for deep, bytes
    // otherwise. LittleCMS receives untyped pointers and cannot notice a mismatch.
    const cmsUInt32Number in = deep       ? (inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16)
                               : inverted ? TYPE_CMYK_8_REV
                                          : TYPE_CMYK_8;
    const cmsUInt32Number out = deep                              ? TYPE_RGBA_16
                                : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8
                                                                  : TYPE_ARGB_8;
    rows.m_transform.reset(cmsCreateTransform(source.get(), in, target.get(), out, kIntent, 0));
    if (!rows.m_transform)
        return std::nullopt;
    return rows;
}

void CmykRows::convert(const uchar *cmyk, QRgb *out, int width) const
{
    cmsDoTransform(m_transform.get(), cmyk, out, cmsUInt32Number(width));
    // The transform leaves the fourth byte as it was.
    for (int x = 0; x < width; ++x)
        out[x] |= 0xFF000000u;
}

void CmykRows::convert(const quint16 *cmyk, QRgba64 *out, int width) const
{
    cmsDoTransform(m_transform.get(), cmyk, out, cmsUInt32Number(width));
    // The alpha word is likewise left alone by the transform, so it is set here to make the row
    // opaque.
    for (int x = 0; x < width; ++x)
        out[x].setAlpha(65535);
}

} // namespace ColourTransform
