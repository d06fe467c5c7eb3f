#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class CoreFilterObject;

// The process-wide utility object. Its operations keep no state, so preview and export
// jobs may call them from several threads at once. One class, its concerns in separate files:
// geometry here (Utils.cpp), effects in effects/, fitting, reading and writing in imagefiles/.
class Utils
{
public:
    static Utils &sharedUtils();

    // --- geometry (Utils.cpp) ---
    // Canvas points <-> fractions of the canvas size.
    QPointF convertedPointToPercentBase(QPointF point, QSizeF contanerSize) const;
    QPointF convertedPointToFrameBase(QPointF point, QSizeF contanerSize) const;

    // --- effects (effects/Utils_effects.cpp) ---

    // --- fitting and scaling (imagefiles/Utils_fitting.cpp) ---

    // --- full-resolution reading (imagefiles/Utils_reading.cpp) ---

    // --- writing (imagefiles/Utils_writing.cpp) ---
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
    Utils() = default;
};
