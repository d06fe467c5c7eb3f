#pragma once

#include "effects/Utils.h"
#include "imagefiles/ImageSource.h"

#include <QImage>
#include <QSizeF>
#include <QString>

// The utility object's file concerns: fitting and scaling, full-resolution reading and the
// writer keyed by format code. Stateless like its base, so safe from any thread.
class FileUtils : public Utils
{
public:
    static FileUtils &sharedUtils();

    // --- fitting and scaling (FileUtils_fitting.cpp) ---
    // Aspect fit of `size` into `toSize` in single precision; small sizes are enlarged, so the
    // result always touches the target on one side.
    QSizeF getAspectFitModeSizeWithsize(QSizeF size, QSizeF toSize) const;
    // `size` scaled so that its width becomes ScaledWidth / its height becomes ScaledHeight.
    QSizeF aspectFitSizeWithMaxSize(QSizeF size, float ScaledWidth) const;
    QSizeF aspectFitSizeWithMaxHeight(QSizeF size, float ScaledHeight) const;
    // `image` redrawn at exactly `newSize` pixels (rounded) with high-quality filtering; 32-bit
    // (RGB32 when opaque, else ARGB32 premultiplied); empty for an empty image or size. One point
    // is one pixel here, so the result's size is the fitted display size: a QImage carries no
    // separate display size, and the source is left as it was.
    QImage scaleImage(const QImage &image, QSizeF newSize) const;

    // --- full-resolution reading (FileUtils_reading.cpp) ---
    // The photo at full resolution, upright, grey photos as RGB; empty when it cannot be read.
    // Each opens the file once; the export reads through readFullResolution instead.
    QImage getImageWithFixedOrientionFromUrl(const QString &path) const;
    // The same over a reading already made, with what could not be decoded.
    ImageSource::Decoded readFullResolution(const ImageSource &source) const;
    // Pixel size as shown: width and height swapped for orientations 5 to 8.
    QSizeF getImageOriginalSizeAtFilePathUrl(const QString &path) const;
    // Reads the photo turned upright when its orientation is not 1 (scaled to minWidth wide),
    // else as stored. Failures write "Image source is NULL." or "Image not created from image
    // source." to standard error and give an empty image.
    QImage getImageFromFile(const QString &path, float minWidth, float minHeight) const;
    // The image redrawn as RGB with the same size and values: RGB32 (ARGB32 premultiplied with
    // alpha, RGBX64 for 16-bit grey). Empty stays empty.
    QImage convertGraycolorModelToRgb(const QImage &image) const;

    // --- writing (FileUtils_writing.cpp) ---
    // Writer keyed by format code: 0 JPEG (quality 0.7), 1 TIFF (LZW), 2 BMP, 3 GIF, 4 PNG,
    // 5 JPEG 2000 (no encoder here: reports failure). Writes no metadata; false when nothing
    // was written, and an existing file is then left as it was.
    bool saveImageInSelectedFormat(qint64 code, const QString &FilePath,
                                   const QImage &ImageRef) const;
    // The image at path after a round trip through the writer with outputRepType; null when
    // any step fails. The temporary file is removed.
    QImage getConvertedImageFromImageAtFilePath(const QString &path, qint64 outputRepType) const;
    // The image after JPEG encoding with the quality `byFactor` (0.0 to 1.0).
    QImage compressImage(const QImage &image, float byFactor) const;

private:
    FileUtils() = default;
};
