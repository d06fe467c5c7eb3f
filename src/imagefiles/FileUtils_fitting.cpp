/*
 * Does the size arithmetic for fitting a picture into a box, and the redraw that brings an image
 * to such a size. The box fit settles one side first, then hands the result to the single-side
 * helpers if either side still overshoots. An input of zero size comes out as NaN, which
 * scaleImage answers with an empty image.
 */
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"

#include <QtMath>
#include <algorithm>

FileUtils &FileUtils::sharedUtils()
{
    static FileUtils instance;
    return instance;
}

// Every ratio and product is rounded to single precision as it is formed, so the fitted sizes
// match to the last bit whatever the caller's precision.

QSizeF FileUtils::getAspectFitModeSizeWithsize(QSizeF size, QSizeF toSize) const
{
    const float sw = float(size.width());
    const float sh = float(size.height());
    const float tw = float(toSize.width());
    const float th = float(toSize.height());
    float w = 0;
    float h = 0;
    // The longer side is fitted first and the checks below correct the rest: 400 x 300 into 200 x
    // 100 gives 200 x 150, and the height check brings that to about 133.3 x 100.
    if (sw > sh) {
        const float r = tw / sw;
        w = sw * r;
        h = r * sh;
    } else {
        const float r = th / sh;
        w = r * sw;
        h = sh * r;
    }
    QSizeF fitted(w, h);
    if (float(fitted.width()) > tw)
        fitted = aspectFitSizeWithMaxSize(fitted, tw);
    if (float(fitted.height()) > th)
        fitted = aspectFitSizeWithMaxHeight(fitted, th);
    return fitted;
}

QSizeF FileUtils::aspectFitSizeWithMaxSize(QSizeF size, float ScaledWidth) const
{
    const float w = float(size.width());
    const float h = float(size.height());
    const float r = ScaledWidth / w;
    return {w * r, r * h};
}

QSizeF FileUtils::aspectFitSizeWithMaxHeight(QSizeF size, float ScaledHeight) const
{
    const float w = float(size.width());
    const float h = float(size.height());
    const float r = ScaledHeight / h;
    return {r * w, h * r};
}

QImage FileUtils::scaleImage(const QImage &image, QSizeF newSize) const
{
    // Written as !(x > 0) so that NaN is caught as well.
    if (image.isNull() || !(newSize.width() > 0) || !(newSize.height() > 0))
        return {};
    // Tested in double before the conversion to int, so a huge size is refused instead of
    // overflowing; 4 is the bytes per pixel of both formats below.
    if (newSize.width() * newSize.height() * 4 > double(ImageLimits::maximumImageBytes()))
        return {};
    const QSize pixels(std::max(1, qRound(newSize.width())), std::max(1, qRound(newSize.height())));
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Qt's smooth scaling averages the covered source pixels when shrinking and interpolates
    // when enlarging.
    QImage scaled = image.convertToFormat(format).scaled(pixels, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
    if (scaled.format() != format)
        scaled = scaled.convertToFormat(format);
    return scaled;
}
