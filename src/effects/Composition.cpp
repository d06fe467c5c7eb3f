#include "effects/Composition.h"

#include "effects/ClarityAdjust.h"
#include "effects/ContrastCurve.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/ExposureAdjust.h"
#include "effects/FlippedImage.h"
#include "effects/HighlightsRecovery.h"
#include "effects/MaskFeather.h"
#include "effects/MotionBlur.h"
#include "effects/PixelRows.h"
#include "effects/SaturationAdjust.h"
#include "effects/UnsharpMask.h"
#include "effects/Utils.h"
#include "effects/VibranceAdjust.h"
#include "effects/VignetteTint.h"
#include "effects/WarmthShift.h"

#include <QColor>
#include <QPainter>

namespace Composition {

namespace {

float number(const std::shared_ptr<const CoreFilterObject> &settings,
             std::optional<float> (CoreFilterObject::*field)() const)
{
    return settings ? floatValue(((*settings).*field)()) : 0.0f;
}

// The weights of the halo-free blur: the blend mask at the photo's size, 0 where it does not
// reach, as the blend reads it.
QImage weightsAtSize(const QImage &mask, QSize size)
{
    if (mask.size() == size)
        return mask;
    QImage weights(size, QImage::Format_RGB32);
    weights.fill(Qt::black);
    QPainter painter(&weights);
    painter.drawImage(0, 0, mask);
    painter.end();
    return weights;
}

// The background blur: the disc as it always was, the motion streak, or either from painted
// pixels only when weights are given.
QImage blurredBackground(const QImage &photo,
                         const std::shared_ptr<const CoreFilterObject> &settings,
                         const QImage &weights)
{
    const Utils &utils = Utils::sharedUtils();
    const float motion = number(settings, &CoreFilterObject::motionBlurAmount);
    const float amount = number(settings, &CoreFilterObject::blurAmount) / 5.0f;
    const bool streak = motion > MotionBlur::kNeutral;
    if (!streak && (weights.isNull() || !(amount > 0.0f)))
        return utils.applyfilterOnBlurImage(photo, QString(), settings);
    const QImage input = Utils::getCIImageFromNSImage(photo);
    if (input.isNull())
        return {};
    const double W = photo.deviceIndependentSize().width();
    const QImage weight = weights.isNull() ? QImage() : weightsAtSize(weights, input.size());
    if (streak) {
        const double length = MotionBlur::lengthFor(motion, int(W));
        const float angle = number(settings, &CoreFilterObject::motionLinearAngle);
        return weight.isNull() ? MotionBlur::motionBlur(input, length, angle)
                               : MotionBlur::weightedMotionBlur(input, weight, length, angle);
    }
    // The disc's radius as the plain blur forms it.
    const auto radius = float(double(amount) * W / 1000.0);
    return DiscBlur::weightedDiscBlur(input, weight, radius);
}

Layers layersWith(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &weights)
{
    if (photo.isNull())
        return {};
    Layers layers;
    layers.background = blurredBackground(photo, settings, weights);
    if (!layers.background.isNull()) {
        const QColor toward =
            settings ? settings->colorVignette().value_or(QColor(0, 0, 0)) : QColor(0, 0, 0);
        const PixelRows::RowOperation background = PixelRows::chain({
            ContrastCurve::contrastCurveRows(number(settings, &CoreFilterObject::contrastAmount)),
            settings ? HighlightsRecovery::highlightsRecoveryRows(
                           number(settings, &CoreFilterObject::highlightsAmount))
                     : PixelRows::RowOperation(),
            settings ? SaturationAdjust::saturationAdjustRows(
                           number(settings, &CoreFilterObject::saturationAmount))
                     : PixelRows::RowOperation(),
            WarmthShift::warmthShiftRows(number(settings, &CoreFilterObject::warmthAmount)),
            VignetteTint::vignetteRows(number(settings, &CoreFilterObject::vignetteAmount), toward),
        });
        layers.background = PixelRows::mapRowsOrKeep(layers.background, background);
    }

    const Utils &utils = Utils::sharedUtils();
    layers.inFocus = utils.applyfilterOnInFocusImage(photo, QString(), settings);
    const PixelRows::RowOperation inFocus = PixelRows::chain({
        ExposureAdjust::brightnessRows(number(settings, &CoreFilterObject::inFocusBrightness)),
        WarmthShift::warmthShiftRows(number(settings, &CoreFilterObject::inFocusWarmth)),
        settings ? VibranceAdjust::vibranceAdjustRows(
                       number(settings, &CoreFilterObject::inFocusVividness))
                 : PixelRows::RowOperation(),
    });
    // The photo is shared, so the first step that acts makes the layer's own copy; the later
    // ones change that copy in place.
    PixelRows::applyInPlace(layers.inFocus, inFocus);
    PixelRows::applyInPlace(
        layers.inFocus, ClarityAdjust::clarityRows(
                            layers.inFocus, number(settings, &CoreFilterObject::inFocusClarity)));
    PixelRows::applyInPlace(
        layers.inFocus, UnsharpMask::unsharpRows(
                            layers.inFocus, number(settings, &CoreFilterObject::inFocusSharpness)));
    if (layers.isNull())
        return {};
    return layers;
}

QImage blendSoftened(const Layers &layers, const QImage &softened)
{
    if (layers.isNull() || softened.isNull())
        return {};
    return FlippedImage::blendWithAlphaMask(layers.background, 20.0f, layers.inFocus, softened);
}

} // namespace

bool layersFollowMask(const std::shared_ptr<const CoreFilterObject> &settings)
{
    return settings && settings->isHaloFreeOn().value_or(false);
}

Layers makeLayers(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &mask)
{
    const bool weighted = layersFollowMask(settings) && !mask.isNull();
    return layersWith(photo, settings, weighted ? blendMask(mask, settings) : QImage());
}

QImage blendMask(const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings)
{
    return MaskFeather::featherMask(mask, number(settings, &CoreFilterObject::edgeBlurAmount));
}

QImage blend(const Layers &layers, const QImage &mask,
             const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (layers.isNull() || mask.isNull())
        return {};
    return blendSoftened(layers, blendMask(mask, settings));
}

QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (mask.isNull())
        return photo;
    const QImage softened = blendMask(mask, settings);
    return blendSoftened(
        layersWith(photo, settings, layersFollowMask(settings) ? softened : QImage()), softened);
}

} // namespace Composition
