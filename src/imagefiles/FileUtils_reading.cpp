#include "imagefiles/ExifInfo.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageOrientation.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QtDebug>
#include <cmath>
#include <iostream>

namespace {

bool turnsQuarter(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The first two numbers of a "%@ x %@" text; a missing one reads as 0.
QSizeF sizeFromText(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    double values[2] = {0, 0};
    int found = 0;
    for (auto it = number.globalMatch(text); it.hasNext() && found < 2;)
        values[found++] = it.next().captured(0).toDouble();
    return {values[0], values[1]};
}

// The orientation-applying read at `target` (a size as shown).
QImage orientedThumbnail(const QString &path, int orientation, QSizeF shown, QSizeF target)
{
    if (!std::isfinite(target.width()) || !std::isfinite(target.height()) ||
        !(target.width() >= 1) || !(target.height() >= 1))
        return {};
    QImageReader reader(path);
    if (!ImageLimits::check(reader).accepted)
        return {};
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QImageIOHandler::Transformations byReader = reader.transformation();
    // Where the decoder does not see the file's orientation entry, the metadata's is applied.
    const QImageIOHandler::Transformations added =
        byReader == QImageIOHandler::TransformationNone
            ? ImageOrientation::transformationFor(orientation)
            : QImageIOHandler::TransformationNone;
    const QImageIOHandler::Transformations total = byReader | added;
    const bool turns = total.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shownByReader = turns ? stored.transposed() : stored;
    QSize wanted(qRound(target.width()), qRound(target.height()));
    // A crafted file can make the metadata and the decoder disagree about the orientation:
    // keep the decoder's proportions rather than stretch the picture.
    if (QSizeF(shownByReader) != shown && shownByReader.width() > 0)
        wanted.setHeight(std::max(
            1, qRound(double(shownByReader.height()) * wanted.width() / shownByReader.width())));
    // The reader scales before it turns the picture, so it is asked for the stored layout.
    const QSize scaled = turns ? wanted.transposed() : wanted;
    if (scaled != stored)
        reader.setScaledSize(scaled);
    return ImageOrientation::transformed(reader.read(), added);
}

} // namespace

QSizeF FileUtils::getImageOriginalSizeAtFilePathUrl(const QString &path) const
{
    const ExifInfo info = ExifInfo::initWithFile(path);
    const QSizeF stored = sizeFromText(info.imageSize().value_or(QString()));
    // EPS and PICT representations cannot be read here; their metadata size stands.
    return turnsQuarter(info.orientation()) ? stored.transposed() : stored;
}

QImage FileUtils::getImageFromFile(const QString &path, float minWidth, float minHeight) const
{
    const ExifInfo info = ExifInfo::initWithFile(path);
    if (info.orientation() != 1 && !path.isEmpty()) {
        const QSizeF shown = getImageOriginalSizeAtFilePathUrl(path);
        const QSizeF target = aspectFitSizeWithMaxSize(shown, minWidth);
        const QImage thumbnail = orientedThumbnail(path, info.orientation(), shown, target);
        if (!thumbnail.isNull())
            return thumbnail;
        QImage whole = ImageLimits::read(path, true);
        if (!whole.isNull()) {
            if (float(whole.width()) != minWidth)
                whole = scaleImage(whole, QSizeF(minWidth, minHeight));
            if (!whole.isNull())
                return whole;
        }
    }

    // The image-source road: the stored pixels, unturned, at full depth.
    QImageReader reader(path);
    const ImageLimits::Check verdict = ImageLimits::check(reader);
    if (!verdict.accepted) {
        std::cerr << "Image source is NULL." << std::endl;
        qWarning().noquote() << verdict.message;
        return {};
    }
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        std::cerr << "Image not created from image source." << std::endl;
        qWarning().noquote() << path << reader.errorString();
        return {};
    }
    return image;
}

QImage FileUtils::getImageWithFixedOrientionFromUrl(const QString &path) const
{
    const ExifInfo info = ExifInfo::initWithFile(path);
    const QSizeF size = getImageOriginalSizeAtFilePathUrl(path);
    QImage image = getImageFromFile(path, float(size.width()), float(size.height()));
    if (info.colorModel() == QStringLiteral("Gray"))
        image = convertGraycolorModelToRgb(image);
    return image;
}

QImage FileUtils::convertGraycolorModelToRgb(const QImage &image) const
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return image;
    // Redrawing at full opacity and then applying neutral colour controls (brightness 0,
    // contrast 1, saturation 1) leaves every value as it was: the RGB copy is the result.
    QImage::Format format = QImage::Format_RGB32;
    if (image.hasAlphaChannel())
        format = QImage::Format_ARGB32_Premultiplied;
    else if (image.format() == QImage::Format_Grayscale16)
        format = QImage::Format_RGBX64;
    return image.convertToFormat(format);
}
