/*
 * Composites and darkens images by preparing the inputs and handing a small lambda to
 * imageFromContext, which runs it and brings the result to the receiver's size in points.
 * Flattening over a colour stands apart: it has a direct pixel loop for opaque black and uses a
 * painter for the rest.
 */
#include "effects/FlippedImage.h"

#include "effects/BlendWithMask.h"
#include "effects/ExposureAdjust.h"
#include "effects/Utils.h"

#include <QColorSpace>
#include <QPainter>
#include <cmath>

namespace FlippedImage {

QImage blendWithAlphaMask(const QImage &image, float value, const QImage &overlapImage,
                          const QImage &MaskImage)
{
    Q_UNUSED(value);
    const QImage front = Utils::getCIImageFromNSImage(image);
    const QImage back = Utils::getCIImageFromNSImage(overlapImage);
    const QImage mask = Utils::getCIImageFromNSImage(MaskImage);
    // The lambda holds references to locals, which is sound because imageFromContext calls it
    // before returning and does not keep it.
    return imageFromContext(image, RenderContext{}, [&](const RenderContext &context) {
        return BlendWithMask::blendWithMask(front, back, mask, context.maxThreads);
    });
}

QImage vignetteWithRadius(const QImage &image, float radius, float andIntensity,
                          const QColor &color)
{
    Q_UNUSED(radius);
    // Written as a negated comparison so that NaN also returns the receiver unchanged.
    if (!(andIntensity > 0.0f))
        return image;
    const QImage input = Utils::getCIImageFromNSImage(image);
    // An intensity of 0.1 gives ev = -1, halving the distance to the colour; 1 gives ev = -10,
    // leaving 1/1024 of it.
    const float ev = andIntensity * -10.0f;
    return imageFromContext(image, RenderContext{}, [&](const RenderContext &context) {
        return ExposureAdjust::exposureToward(input, ev, color, context.maxThreads);
    });
}

QImage imageFromContext(const QImage &image, const RenderContext &context,
                        const ImageFilter &withFilter)
{
    if (image.isNull() || !withFilter)
        return {};
    QImage output = withFilter(context);
    if (output.isNull())
        return {};
    // The target size is in points: 200 x 100 pixels at a ratio of 2 give 100 x 50. The lower
    // bound of 1 keeps a tiny image, such as one pixel at a ratio of 3, from rounding to nothing.
    const QSizeF points = image.deviceIndependentSize();
    const QSize size(std::max(1, qRound(points.width())), std::max(1, qRound(points.height())));
    if (output.size() != size)
        output = output.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    output.setDevicePixelRatio(1.0);
    return output;
}

QImage addBackgroundToImage(const QImage &image, const QColor &Color)
{
    if (image.isNull())
        return {};
    // Premultiplied colour over opaque black is the colour itself with full alpha: the preview
    // flattens every canvas read-back this way, on the main thread, so it skips the painter.
    if (Color.rgba() == qRgba(0, 0, 0, 255) && image.devicePixelRatio() == 1.0 &&
        (image.format() == QImage::Format_RGBA8888_Premultiplied ||
         image.format() == QImage::Format_ARGB32_Premultiplied)) {
        QImage result(image.size(), QImage::Format_RGB32);
        if (result.isNull())
            return {};
        // RGBA8888 is defined by byte order in memory, ARGB32 as a native 32-bit word, so the two
        // need different reads.
        const bool rgbaBytes = image.format() == QImage::Format_RGBA8888_Premultiplied;
        for (int y = 0; y < image.height(); ++y) {
            const auto *in = reinterpret_cast<const uchar *>(image.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
            if (rgbaBytes) {
                for (int x = 0; x < image.width(); ++x, in += 4)
                    out[x] = qRgb(in[0], in[1], in[2]);
            } else {
                const auto *px = reinterpret_cast<const QRgb *>(in);
                // The components already carry their alpha and black adds nothing to them, so only
                // the alpha byte has to change.
                for (int x = 0; x < image.width(); ++x)
                    out[x] = px[x] | 0xff000000u;
            }
        }
        return result;
    }
    const QImage source = Utils::getCIImageFromNSImage(image);
    QImage result(source.size(), Color.alpha() == 255 ? QImage::Format_RGB32
                                                      : QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.fill(Color);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, source);
    // The painter has to release the image before it is handed to the caller.
    painter.end();
    return result;
}

} // namespace FlippedImage
