#pragma once

#include "effects/PixelRows.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class CoreFilterObject;

// The process-wide utility object. Its operations keep no state, so preview and export
// jobs may call them from several threads at once. Geometry (Utils.cpp) and effects
// (Utils_effects.cpp) live here; what concerns files (fitting, reading, writing) is FileUtils in
// imagefiles/, which extends this object, so the pipeline's lower layer knows no file.
class Utils
{
public:
    static Utils &sharedUtils();

    // --- geometry (Utils.cpp) ---
    // Canvas points <-> fractions of the canvas size.
    QPointF convertedPointToPercentBase(QPointF point, QSizeF contanerSize) const;
    QPointF convertedPointToFrameBase(QPointF point, QSizeF contanerSize) const;

    // --- effects (effects/Utils_effects.cpp) ---
    // Background blur: disc blur of radius (blurAmount / 5) × width / 1000, at least 1, on the
    // edge-clamped image, averaged in linear light; no blur when blurAmount / 5 is not above 0
    // (absent reads 0, as does a null record). Same size as the image in points; empty when it
    // cannot be read. ImageURL is not used. With `needed`, blurred only there (DiscBlur::discBlur).
    QImage applyfilterOnBlurImage(const QImage &image, const QString &ImageURL,
                                  const std::shared_ptr<const CoreFilterObject> &FilterParameters,
                                  const PixelRows::Spans *needed = nullptr) const;
    // The in-focus version is the very image passed in (shares its pixels, same cacheKey).
    QImage applyfilterOnInFocusImage(
        const QImage &image, const QString &ImageURL,
        const std::shared_ptr<const CoreFilterObject> &FilterParameters) const;
    // The image normalised for the filters: one pixel per point (scaled when its device pixel
    // ratio is not 1), RGB32 when it has no alpha, else ARGB32 premultiplied. Empty stays empty.
    static QImage getCIImageFromNSImage(const QImage &image);
    // FromRect of the image drawn at AtPoint (top-left origin) with FromRect's size into a new
    // transparent ARGB32 premultiplied image of WithSize; outside parts are cut off. The whole
    // of a normalised image at the origin in its own size is that image itself (not copied).
    // Empty when the image or the size is empty.
    QImage getDrawedImage(const QImage &image, QSizeF WithSize, QPointF AtPoint,
                          QRectF FromRect) const;

protected:
    Utils() = default;
};
