#include "effects/Composition.h"

#include "effects/BlurRadius.h"
#include "effects/ClarityAdjust.h"
#include "effects/ContrastCurve.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/ExposureAdjust.h"
#include "effects/FlippedImage.h"
#include "effects/HighlightsRecovery.h"
#include "effects/LinearPixel.h"
#include "effects/MaskFeather.h"
#include "effects/MotionBlur.h"
#include "effects/PixelRows.h"
#include "effects/Pixelation.h"
#include "effects/RedactionStyle.h"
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

// The weights of the halo-free blur: the blend mask at the photo's size, 0 where it does not
// reach, as the blend reads it.
QImage weightsAtSize(const QImage &mask, QSize size)
{
    if (mask.size() == size)
        return mask;
    // Black gives green 0 wherever the mask does not reach; a mask larger than the size is cut off
    // at the right and bottom.
    QImage weights(size, QImage::Format_RGB32);
    weights.fill(Qt::black);
    QPainter painter(&weights);
    painter.drawImage(0, 0, mask);
    painter.end();
    return weights;
}

// The background blur: the disc as it always was, the motion streak, or either from painted
// pixels only when weights are given. The disc is made only within `needed` when given.
QImage blurredBackground(const QImage &photo,
                         const std::shared_ptr<const CoreFilterObject> &settings,
                         const QImage &weights, const PixelRows::Spans *needed)
{
    const Utils &utils = Utils::sharedUtils();
    const float motion = floatSetting(settings, &CoreFilterObject::motionBlurAmount);
    const float amount = floatSetting(settings, &CoreFilterObject::blurAmount) / 5.0f;
    const bool streak = motion > MotionBlur::kNeutral;
    if (!streak && (weights.isNull() || !(amount > 0.0f)))
        return utils.applyfilterOnBlurImage(photo, QString(), settings, needed);
    const QImage input = Utils::getCIImageFromNSImage(photo);
    if (input.isNull())
        return {};
    const double W = photo.deviceIndependentSize().width();
    const QImage weight = weights.isNull() ? QImage() : weightsAtSize(weights, input.size());
    if (streak) {
        // At least a pixel each way, so no photo is too small to blur.
        const double length = std::max(2.0, MotionBlur::lengthFor(motion, int(W)));
        const float angle = floatSetting(settings, &CoreFilterObject::motionLinearAngle);
        return weight.isNull() ? MotionBlur::motionBlur(input, length, angle)
                               : MotionBlur::weightedMotionBlur(input, weight, length, angle);
    }
    const float radius = blurRadius(floatSetting(settings, &CoreFilterObject::blurAmount), W);
    return DiscBlur::weightedDiscBlur(input, weight, radius, 0, needed);
}

// Where each layer shows through the mask: the background where it is above 0, the in-focus
// version where it is below 1 (a smaller mask counts as 0 beyond its edge).
struct Visible
{
    PixelRows::Spans background;
    PixelRows::Spans inFocus;
};

// Gives one span per row and layer, from the first to the last pixel that shows, so hidden pixels
// in between are included. For a row 6 wide and mask greens 0, 128, 255, 0, the background span is
// 1 to 3 and the in-focus span 0 to 6, ends excluded.
Visible visibleParts(const QImage &mask, QSize size)
{
    Visible visible;
    visible.background.resize(size_t(std::max(0, size.height())));
    visible.inFocus.resize(size_t(std::max(0, size.height())));
    const QImage weights = mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        PixelRows::Span &painted = visible.background[size_t(y)];
        PixelRows::Span &unpainted = visible.inFocus[size_t(y)];
        const int reach = y < weights.height() ? std::min(size.width(), weights.width()) : 0;
        const auto *line =
            reach ? reinterpret_cast<const QRgb *>(weights.constScanLine(y)) : nullptr;
        int first = reach;
        int last = -1;
        // Columns beyond the mask start out as open. If the mask covers the row, the start values
        // describe an empty span, which stays empty when every green is 255. A row below the mask
        // has reach 0: no background, all in focus.
        int firstOpen = reach < size.width() ? reach : size.width();
        int lastOpen = reach < size.width() ? size.width() - 1 : -1;
        for (int x = 0; x < reach; ++x) {
            const int g = qGreen(line[x]);
            if (g > 0) {
                first = std::min(first, x);
                last = x;
            }
            if (g < 255) {
                firstOpen = std::min(firstOpen, x);
                lastOpen = std::max(lastOpen, x);
            }
        }
        painted = last >= first ? PixelRows::Span{first, last + 1} : PixelRows::Span{};
        unpainted =
            lastOpen >= firstOpen ? PixelRows::Span{firstOpen, lastOpen + 1} : PixelRows::Span{};
    }
    return visible;
}

// The background of the record's style: the blur and the steps after it; the fill's one colour,
// which no step moves; the cells' means, the steps, then the noise on the values shown.
QImage background(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &weights, const PixelRows::Spans *needed)
{
    const RedactionStyle::Style style = RedactionStyle::styleOf(settings);
    if (style == RedactionStyle::Style::Fill) {
        const QSizeF points = photo.deviceIndependentSize();
        return RedactionStyle::filled(
            QSize(std::max(1, qRound(points.width())), std::max(1, qRound(points.height()))),
            RedactionStyle::fillColour(settings));
    }
    QImage layer;
    int side = 0;
    if (style == RedactionStyle::Style::Pixelate) {
        const QImage input = Utils::getCIImageFromNSImage(photo);
        side = Pixelation::cellSide(settings, double(input.width()));
        layer = Pixelation::cellMeans(input, side);
    } else {
        layer = blurredBackground(photo, settings, weights, needed);
    }
    if (layer.isNull())
        return {};
    PixelRows::applyInPlace(layer, backgroundSteps(settings), 0, needed);
    if (side > 0 && !Pixelation::addCellNoise(layer, side))
        return {};
    return layer;
}

Layers layersWith(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &weights, const Visible *visible = nullptr)
{
    if (photo.isNull())
        return {};
    Layers layers;
    layers.background =
        background(photo, settings, weights, visible ? &visible->background : nullptr);

    const Utils &utils = Utils::sharedUtils();
    layers.inFocus = utils.applyfilterOnInFocusImage(photo, QString(), settings);
    const PixelRows::RowOperation inFocus = inFocusSteps(settings);
    // The photo is shared, so the first step that acts makes the layer's own copy; the later
    // ones change that copy in place. Clarity and sharpness read their neighbours, so only the
    // last step that acts may leave out what the mask hides.
    const float clarity = floatSetting(settings, &CoreFilterObject::inFocusClarity);
    const float sharpness = floatSetting(settings, &CoreFilterObject::inFocusSharpness);
    const bool clarityActs = clarity > ClarityAdjust::kNeutral;
    const bool sharpnessActs = sharpness > UnsharpMask::kNeutral;
    const PixelRows::Spans *shown = visible ? &visible->inFocus : nullptr;
    PixelRows::applyInPlace(layers.inFocus, inFocus, 0,
                            clarityActs || sharpnessActs ? nullptr : shown);
    PixelRows::applyInPlace(layers.inFocus, ClarityAdjust::clarityRows(layers.inFocus, clarity), 0,
                            sharpnessActs ? nullptr : shown);
    PixelRows::applyInPlace(layers.inFocus, UnsharpMask::unsharpRows(layers.inFocus, sharpness), 0,
                            shown);
    if (layers.isNull())
        return {};
    return layers;
}

// Takes a mask that is already softened, so compose does not have to soften it a second time.
QImage blendSoftened(const Layers &layers, const QImage &softened)
{
    if (layers.isNull() || softened.isNull())
        return {};
    return FlippedImage::blendWithAlphaMask(layers.background, 20.0f, layers.inFocus, softened);
}

} // namespace

PixelRows::RowOperation backgroundSteps(const std::shared_ptr<const CoreFilterObject> &settings)
{
    const QColor toward =
        settings ? settings->colorVignette().value_or(QColor(0, 0, 0)) : QColor(0, 0, 0);
    // The tone curve on stored values, the three linear-light steps rounded once, then the
    // vignette toward its colour.
    return PixelRows::chain({
        ContrastCurve::contrastCurveRows(floatSetting(settings, &CoreFilterObject::contrastAmount)),
        LinearPixel::rows({
            settings ? HighlightsRecovery::highlightsRecoveryLinear(
                           floatSetting(settings, &CoreFilterObject::highlightsAmount))
                     : LinearPixel::Operation(),
            settings ? SaturationAdjust::saturationAdjustLinear(
                           floatSetting(settings, &CoreFilterObject::saturationAmount))
                     : LinearPixel::Operation(),
            WarmthShift::warmthShiftLinear(floatSetting(settings, &CoreFilterObject::warmthAmount)),
        }),
        VignetteTint::vignetteRows(floatSetting(settings, &CoreFilterObject::vignetteAmount),
                                   toward),
    });
}

PixelRows::RowOperation inFocusSteps(const std::shared_ptr<const CoreFilterObject> &settings)
{
    return PixelRows::chain({
        ExposureAdjust::brightnessRows(
            floatSetting(settings, &CoreFilterObject::inFocusBrightness)),
        LinearPixel::rows({
            WarmthShift::warmthShiftLinear(
                floatSetting(settings, &CoreFilterObject::inFocusWarmth)),
            settings ? VibranceAdjust::vibranceAdjustLinear(
                           floatSetting(settings, &CoreFilterObject::inFocusVividness))
                     : LinearPixel::Operation(),
        }),
    });
}

bool worksInBands(const std::shared_ptr<const CoreFilterObject> &settings)
{
    return RedactionStyle::styleOf(settings) != RedactionStyle::Style::Pixelate &&
           !layersFollowMask(settings) &&
           !(floatSetting(settings, &CoreFilterObject::motionBlurAmount) > MotionBlur::kNeutral) &&
           !(floatSetting(settings, &CoreFilterObject::inFocusClarity) > ClarityAdjust::kNeutral) &&
           !(floatSetting(settings, &CoreFilterObject::inFocusSharpness) > UnsharpMask::kNeutral);
}

bool layersFollowMask(const std::shared_ptr<const CoreFilterObject> &settings)
{
    // Halo-free edges are the blur's: the fill and the cells read no mask.
    return settings && settings->isHaloFreeOn().value_or(false) &&
           RedactionStyle::styleOf(settings) == RedactionStyle::Style::Blur;
}

// Passes no visible spans, so both layers are complete. Unless they follow the mask, they can be
// blended again with another one.
Layers makeLayers(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &mask)
{
    const bool weighted = layersFollowMask(settings) && !mask.isNull();
    return layersWith(photo, settings, weighted ? blendMask(mask, settings) : QImage());
}

QImage blendMask(const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings)
{
    return RedactionStyle::completedMask(
        MaskFeather::featherMask(mask, floatSetting(settings, &CoreFilterObject::edgeBlurAmount)),
        settings);
}

// Expects the mask before softening; the result of blendMask would be softened twice.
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
    // Made for this mask only, the layers may leave out what it hides.
    const QSizeF points = photo.deviceIndependentSize();
    // The spans come from the softened mask, since its edge values differ from the raw mask's and
    // decide what the blend shows. The size is in points, rounded and at least 1: 1601 pixels at
    // ratio 2 give 800.5, so 801.
    const Visible visible = visibleParts(
        softened, QSize(std::max(1, qRound(points.width())), std::max(1, qRound(points.height()))));
    return blendSoftened(
        layersWith(photo, settings, layersFollowMask(settings) ? softened : QImage(), &visible),
        softened);
}

} // namespace Composition
