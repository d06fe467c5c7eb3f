/*
 * Reads the hiding style and fill colour from the settings, and prepares the blend mask and the
 * flat layer that go with them. styleOf is the one place where the stored number is interpreted,
 * and completedMask goes through it to decide whether the mask needs changing.
 */
#include "effects/RedactionStyle.h"

#include "effects/CoreFilterObject.h"

namespace RedactionStyle {

Style styleOf(const std::shared_ptr<const CoreFilterObject> &settings)
{
    const int32_t value = settings ? settings->redactionStyle().value_or(0) : 0;
    // Matching against the known values, not casting, keeps an unknown number from becoming a
    // Style.
    switch (value) {
    case int32_t(Style::Fill):
        return Style::Fill;
    case int32_t(Style::Pixelate):
        return Style::Pixelate;
    default:
        return Style::Blur;
    }
}

QRgb fillColour(const std::shared_ptr<const CoreFilterObject> &settings)
{
    const QColor colour =
        settings ? settings->fillColor().value_or(QColor(Qt::black)) : QColor(Qt::black);
    // An invalid stored colour gives black, just as an absent one does.
    return colour.isValid() ? (colour.rgb() | 0xff000000u) : qRgb(0, 0, 0);
}

bool completesCoverage(Style style)
{
    return style != Style::Blur;
}

// Weights from 128 up become 255 and lower ones stay: 127 remains 127. For the blur the mask comes
// back in its own format, so callers can't count on a grey plane. A null result for a non-null
// mask means that a conversion or allocation failed.
QImage completedMask(const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (mask.isNull() || !completesCoverage(styleOf(settings)))
        return mask;
    // The stored green component is what the blend reads, premultiplied where there is alpha.
    const QImage source =
        mask.format() == QImage::Format_Grayscale8
            ? mask
            : mask.convertToFormat(mask.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    QImage plane(source.size(), QImage::Format_Grayscale8);
    if (plane.isNull())
        return {};
    // A new QImage starts at ratio 1, so the mask's ratio is carried over by hand.
    plane.setDevicePixelRatio(mask.devicePixelRatio());
    const bool grey = source.format() == QImage::Format_Grayscale8;
    for (int y = 0; y < source.height(); ++y) {
        uchar *out = plane.scanLine(y);
        if (grey) {
            const uchar *in = source.constScanLine(y);
            for (int x = 0; x < source.width(); ++x)
                out[x] = uchar(completedWeight(in[x]));
        } else {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < source.width(); ++x)
                out[x] = uchar(completedWeight(uint32_t(qGreen(in[x]))));
        }
    }
    return plane;
}

// An empty size gives a null image, which is returned without being filled.
QImage filled(QSize size, QRgb colour)
{
    QImage layer(size, QImage::Format_RGB32);
    if (!layer.isNull())
        layer.fill(colour);
    return layer;
}

} // namespace RedactionStyle
