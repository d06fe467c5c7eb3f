/*
 * Makes the blurred and in-focus versions of a picture. The blur path normalises the picture to
 * one pixel per point, derives a radius from the blur amount and the width in points, blurs if
 * that radius is above zero and draws the result at the normalised size. The in-focus path hands
 * its input back.
 */
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/Utils.h"

#include <QColorSpace>
#include <QPainter>
#include <cmath>

QImage Utils::getCIImageFromNSImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage result = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        return {};
    // A 4000-pixel width at ratio 2 is 2000 points, so sx is 0.5 and the picture is scaled down to
    // 2000 pixels.
    const QSizeF points = image.deviceIndependentSize();
    const auto sx = float(points.width() / result.width());
    const auto sy = float(points.height() / result.height());
    if (sx != 1.0f || sy != 1.0f) {
        // A side under half a point would round to 0, and scaling to an empty size gives a null
        // image.
        const QSize size(std::max(1, qRound(points.width())), std::max(1, qRound(points.height())));
        result = result.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The conversion carries the old ratio along; left in place, it would make the point size
    // shrink a second time.
    result.setDevicePixelRatio(1.0);
    return result;
}

QImage Utils::getDrawedImage(const QImage &image, QSizeF WithSize, QPointF AtPoint,
                             QRectF FromRect) const
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    const QSize size(qRound(WithSize.width()), qRound(WithSize.height()));
    if (size.isEmpty())
        return {};
    // The whole image into a canvas of its own size is the image itself.
    if (size == image.size() && AtPoint.isNull() && FromRect == QRectF(QPointF(), size) &&
        image.devicePixelRatio() == 1.0 &&
        (image.format() == QImage::Format_RGB32 ||
         image.format() == QImage::Format_ARGB32_Premultiplied))
        return image;
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    // A new QImage's pixels are uninitialised, so whatever the drawing leaves uncovered has to be
    // cleared first.
    result.fill(Qt::transparent);
    result.setColorSpace(image.colorSpace());
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(AtPoint, FromRect.size()), image, FromRect);
    painter.end();
    return result;
}

float Utils::backgroundBlurRadius(float blurAmount, double width)
{
    // At blur 60 and width 2000 the amount is 12 and the radius 24; at blur 10 and width 300 the
    // radius would be 0.6 and is raised to 1.
    const float amount = blurAmount / 5.0f;
    // NaN fails this comparison too and gives no blur.
    if (!(amount > 0.0f))
        return 0.0f;
    // At least the smallest disc that blurs, so no photo is too narrow to hide.
    return std::max(1.0f, float(double(amount) * width / 1000.0));
}

QImage
Utils::applyfilterOnBlurImage(const QImage &image, const QString &ImageURL,
                              const std::shared_ptr<const CoreFilterObject> &FilterParameters,
                              const PixelRows::Spans *needed) const
{
    Q_UNUSED(ImageURL);
    const float b = FilterParameters ? floatValue(FilterParameters->blurAmount()) : 0.0f;
    QImage input = getCIImageFromNSImage(image);
    if (input.isNull())
        return {};
    const int w = input.width();
    const int h = input.height();
    const float radius = backgroundBlurRadius(b, image.deviceIndependentSize().width());
    if (radius > 0.0f) {
        input = DiscBlur::discBlur(input, radius, 0, needed);
        if (input.isNull())
            return {};
    }
    return getDrawedImage(input, QSizeF(w, h), QPointF(0, 0), QRectF(0, 0, w, h));
}

QImage Utils::applyfilterOnInFocusImage(
    const QImage &image, const QString &ImageURL,
    const std::shared_ptr<const CoreFilterObject> &FilterParameters) const
{
    Q_UNUSED(ImageURL);
    Q_UNUSED(FilterParameters);
    return image;
}
