#include "imagefiles/MaskReading.h"

#include "effects/Utils.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PlainPngMask.h"

#include <new>

namespace MaskReading {

namespace {

// Whether Qt's reader, asked for `target`, would give what enlarging the decoded picture's
// colour form with Qt's area scaler gives: a plain enlargement (no decoder that scales itself,
// no orientation turned after it) of a picture Qt scales in its 32-bit form. Smaller 8-bit
// pictures of other layouts Qt enlarges through its painter instead, 16-bit ones at 16 bits.
bool enlargedAsColour(const ImageSource &source, QImage::Format decoded, QSize size, QSize target)
{
    if (source.orientation() != 1 || source.format() == RasterFormat::WebP)
        return false;
    if (target.width() < size.width() || target.height() < size.height())
        return false;
    switch (decoded) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return QImage::toPixelFormat(decoded).bitsPerPixel() <= 32 &&
               qint64(size.width()) * size.height() >= (1 << 20);
    }
}

} // namespace

QImage flattenedGreen(const QImage &image)
{
    if (image.isNull())
        return {};
    // Drawn over opaque black, a premultiplied pixel keeps its components: the 32-bit form's
    // green is the flattened green.
    const QImage colour = Utils::getCIImageFromNSImage(image);
    QImage grey(colour.size(), QImage::Format_Grayscale8);
    if (colour.isNull() || grey.isNull())
        return {};
    for (int y = 0; y < colour.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < colour.width(); ++x)
            out[x] = uchar(qGreen(in[x]));
    }
    return grey;
}

namespace {

QImage flattenedDecoded(const ImageSource &source, QSize target, ImageProblem *problem)
{
    const auto fail = [problem](const ImageSource::Decoded &decoded) {
        if (problem)
            *problem = decoded.problem;
        return QImage();
    };
    if (const std::optional<ImageProblem> &implausible = source.implausibility()) {
        if (problem)
            *problem = *implausible;
        return {};
    }
    if (source.orientation() == 1 && source.format() != RasterFormat::WebP &&
        target.width() >= source.storedSize().width() &&
        target.height() >= source.storedSize().height()) {
        // Decoded straight to the green plane only where it is taken as it is: the header's
        // size and form tell before anything is inflated.
        if (source.format() == RasterFormat::PNG && source.decodesCompletely() &&
            (source.storedSize() == target ||
             enlargedAsColour(source, source.decodedFormat(), source.storedSize(), target))) {
            const std::optional<PlainPngMask::Decoded> plain =
                PlainPngMask::decode(source.decoderBytes().toByteArray());
            if (plain && (plain->green.size() == target ||
                          enlargedAsColour(source, plain->qtForm, plain->green.size(), target)))
                return plain->green;
        }
        const ImageSource::Decoded decoded = source.decodeStored();
        if (decoded.image.isNull())
            return fail(decoded);
        if (decoded.image.size() == target ||
            enlargedAsColour(source, decoded.image.format(), decoded.image.size(), target))
            return flattenedGreen(decoded.image);
    }
    // A plain PNG larger than the photo either way is reduced as it is inflated, so that a
    // huge mask costs no more than the photo's own mask plane.
    if (source.format() == RasterFormat::PNG && source.orientation() == 1 &&
        source.decodesCompletely() && target.width() <= source.storedSize().width() &&
        target.height() <= source.storedSize().height()) {
        if (const std::optional<QImage> reduced =
                PlainPngMask::decodeReduced(source.decoderBytes().toByteArray(), target))
            return *reduced;
    }
    const ImageSource::Decoded decoded = source.decodeScaled(target);
    if (decoded.image.isNull())
        return fail(decoded);
    return flattenedGreen(decoded.image);
}

} // namespace

QImage flattened(const ImageSource &source, QSize photoSize, ImageProblem *problem)
{
    const QSize target = photoSize.isValid() ? photoSize : source.uprightSize();
    ImageProblem decoding;
    QImage mask;
    try {
        mask = flattenedDecoded(source, target, &decoding);
    } catch (const std::bad_alloc &) {
    }
    // A decoded picture fails to flatten only when memory for its copies cannot be had.
    if (mask.isNull() && decoding.kind == ImageProblem::Kind::None)
        decoding = ImageProblem::make(
            ImageProblem::Kind::NotEnoughMemory,
            QStringLiteral("not enough memory to read %1 as a mask").arg(source.displayName()));
    if (problem)
        *problem = decoding;
    return mask;
}

} // namespace MaskReading
