/*
 * Reads a photo through ImageSource into a QImage, either turned upright or with its pixels as
 * stored. The two readers that take a path and return pixels ask for admission before decoding,
 * and go to storedRoad when there is no source or admission is refused. readFullResolution neither
 * opens nor asks, leaving both to its caller. No state is kept between calls.
 */
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"

#include <QtDebug>
#include <cmath>
#include <iostream>

namespace {

// The orientation the properties' {TIFF} dictionary states; 0 when it states none.
int statedOrientation(const QVariantMap &properties)
{
    const auto tiff = properties.constFind(QStringLiteral("{TIFF}"));
    // An entry that is not a dictionary counts as stating nothing; a missing Orientation also
    // reads as 0, through toInt().
    if (tiff == properties.cend() || tiff->metaType().id() != QMetaType::QVariantMap)
        return 0;
    return tiff->toMap().value(QStringLiteral("Orientation")).toInt();
}

// The image-source road: the stored pixels, unturned, at full depth.
QImage storedRoad(const std::shared_ptr<const ImageSource> &source, const QString &why)
{
    if (!source) {
        std::cerr << "Image source is NULL." << std::endl;
        qWarning().noquote() << why;
        return {};
    }
    // Asked again even after a caller was refused, because this is where the refusal's message
    // gets logged.
    const ImageLimits::Check admitted = source->admitForEditing();
    if (!admitted.accepted) {
        std::cerr << "Image source is NULL." << std::endl;
        qWarning().noquote() << admitted.message;
        return {};
    }
    const ImageSource::Decoded decoded = source->decodeStored();
    if (decoded.image.isNull()) {
        std::cerr << "Image not created from image source." << std::endl;
        qWarning().noquote() << decoded.problem.message;
    }
    return decoded.image;
}

} // namespace

QSizeF FileUtils::getImageOriginalSizeAtFilePathUrl(const QString &path) const
{
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path);
    // EPS and PICT representations cannot be read here; their metadata size stands.
    return source ? QSizeF(source->uprightSize()) : QSizeF(0, 0);
}

QImage FileUtils::getImageFromFile(const QString &path, float minWidth, float minHeight) const
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source =
        path.isEmpty() ? nullptr : ImageSource::open(path, &problem);
    // A photo that states no orientation gives 0, so it takes this road too; only a stated 1 skips
    // it. Each failure inside falls through to storedRoad, whose result is unturned and ignores
    // minWidth.
    if (source && statedOrientation(source->properties()) != 1) {
        // The orientation-applying road, at the requested width.
        const QSizeF target = aspectFitSizeWithMaxSize(QSizeF(source->uprightSize()), minWidth);
        // Checked before qRound, which needs finite values. A 4000 x 3000 photo with minWidth 800
        // gives 800 x 600; a minWidth of 0 stops here.
        if (std::isfinite(target.width()) && std::isfinite(target.height()) &&
            target.width() >= 1 && target.height() >= 1 && source->admitForEditing().accepted) {
            const QSize wanted(qRound(target.width()), qRound(target.height()));
            ImageSource::Decoded turned =
                wanted == source->uprightSize() ? source->decode() : source->decodeScaled(wanted);
            if (!turned.image.isNull()) {
                // A fractional minWidth such as 800.4 can never equal a whole pixel width, so with
                // a positive minHeight the picture is redrawn at both given sizes, whatever its
                // proportions.
                if (float(turned.image.width()) != minWidth && minHeight > 0)
                    turned.image = scaleImage(turned.image, QSizeF(minWidth, minHeight));
                if (!turned.image.isNull())
                    return turned.image;
            }
        }
    }
    return storedRoad(source, problem.message);
}

ImageSource::Decoded FileUtils::readFullResolution(const ImageSource &source) const
{
    ImageSource::Decoded decoded = source.decode();
    if (!decoded.image.isNull() &&
        source.properties().value(QStringLiteral("ColorModel")).toString() ==
            QStringLiteral("Gray")) {
        // Taken before the conversion overwrites the image: a null result has no size left to
        // report.
        const QSize size = decoded.image.size();
        decoded.image = convertGraycolorModelToRgb(decoded.image);
        if (decoded.image.isNull())
            decoded.problem = ImageLimits::notEnoughMemory(
                source.displayName(), size, qint64(size.width()) * size.height() * 4,
                QStringLiteral("turned from grey into colour"));
    }
    return decoded;
}

QImage FileUtils::getImageWithFixedOrientionFromUrl(const QString &path) const
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source =
        path.isEmpty() ? nullptr : ImageSource::open(path, &problem);
    if (!source || !source->admitForEditing().accepted)
        return storedRoad(source, problem.message);
    const ImageSource::Decoded decoded = readFullResolution(*source);
    if (decoded.image.isNull()) {
        std::cerr << "Image not created from image source." << std::endl;
        qWarning().noquote() << decoded.problem.message;
    }
    return decoded.image;
}

QImage FileUtils::convertGraycolorModelToRgb(const QImage &image) const
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return image;
    // Redrawing at full opacity and then applying neutral colour controls (brightness 0,
    // contrast 1, saturation 1) leaves every value as it was: the RGB copy is the result.
    QImage::Format format = QImage::Format_RGB32;
    // Alpha is tested first, so transparency survives; 16-bit grey needs RGBX64, as RGB32 holds
    // only 8 bits a channel.
    if (image.hasAlphaChannel())
        format = QImage::Format_ARGB32_Premultiplied;
    else if (image.format() == QImage::Format_Grayscale16)
        format = QImage::Format_RGBX64;
    return image.convertToFormat(format);
}
