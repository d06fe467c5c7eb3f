/*
 * Builds the blurred background and the in-focus layer of a picture and blends them through the
 * mask, for one region at a time. Where the settings allow, only the region and the margin its
 * filters read are processed; otherwise the layers are made for the whole picture. compose runs
 * the full path, while makeLayers and blend can be called apart, so that one set of layers serves
 * several blends inside its region. Regions are in picture pixels, and sizes that set a filter's
 * strength come from the whole picture, not from the crop.
 */
#include "effects/RegionComposition.h"

#include "effects/BlurRadius.h"
#include "effects/ClarityAdjust.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/FlippedImage.h"
#include "effects/MaskFeather.h"
#include "effects/MaskPlane.h"
#include "effects/MotionBlur.h"
#include "effects/PixelRows.h"
#include "effects/PlaneBlur.h"
#include "effects/RedactionStyle.h"
#include "effects/UnsharpMask.h"
#include "effects/Utils.h"

#include <cmath>

namespace RegionComposition {

namespace {

// How many pixels around a region the feathering reads, for a picture of the given full width.
int featherReach(const std::shared_ptr<const CoreFilterObject> &settings, int width)
{
    return MaskFeather::reachFor(floatSetting(settings, &CoreFilterObject::edgeBlurAmount), width);
}

// Clipping to the picture leaves the margin shorter at a border: a region starting at x = 10 grown
// by 30 starts at 0. Callers therefore find their region again from the top-left corner of the
// result, not from the margin.
QRect grown(const QRect &region, int margin, QSize size)
{
    return region.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(0, 0), size));
}

// The region is relative to the image. When it is the whole image, the result shares its pixels
// instead of copying them.
QImage part(const QImage &image, const QRect &region)
{
    return region == image.rect() ? image : image.copy(region);
}

// The green component as stored (premultiplied where there is alpha), what the blend reads.
QImage storedGreen(const QImage &image)
{
    const QImage rgb = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return rgb.isNull() ? QImage() : MaskPlane::greenOf(rgb);
}

// The enlarged mask over a region, as the export scales the whole mask.
QImage enlargedMask(const QImage &mask, QSize size, const QRect &region)
{
    if (MaskPlane::representable(mask))
        return MaskPlane::scaledGreen(mask, size, region);
    if (mask.isNull())
        return {};
    // A mask with alpha: scaled whole in its premultiplied form, as the export scales it.
    const QImage scaled = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? QImage() : storedGreen(part(scaled, region));
}

// A grey plane as the colour image the filters read (green = the value).
QImage asColour(const QImage &grey)
{
    return grey.isNull() ? QImage() : grey.convertToFormat(QImage::Format_RGB32);
}

// Works on the region plus the disc's reach, then crops, so pixels near the region's edge are
// blurred with their real neighbours. A fill needs nothing from the picture and returns before any
// of this.
QImage background(const QImage &picture, const QRect &region, const QImage &mask,
                  const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (RedactionStyle::styleOf(settings) == RedactionStyle::Style::Fill)
        return RedactionStyle::filled(region.size(), RedactionStyle::fillColour(settings));
    // The width is the whole picture's; taking it from the crop would make the blur depend on the
    // region's size.
    const float radius = blurRadius(floatSetting(settings, &CoreFilterObject::blurAmount),
                                    picture.deviceIndependentSize().width());
    const int reach = radius >= 1.0f ? DiscBlur::discForRadius(radius).reach : 0;
    const QRect read = grown(region, reach, picture.size());
    QImage input = Utils::getCIImageFromNSImage(part(picture, read));
    if (input.isNull())
        return {};
    const bool weighted = Composition::layersFollowMask(settings) && !mask.isNull() &&
                          floatSetting(settings, &CoreFilterObject::blurAmount) / 5.0f > 0.0f;
    if (weighted) {
        // The weights cover the enlarged area, pixel for pixel with the input, because the disc
        // also gathers from the margin.
        const QImage weights = asColour(blendMask(mask, picture.size(), read, settings));
        if (weights.isNull())
            return {};
        input = DiscBlur::weightedDiscBlur(input, weights, radius);
    } else if (radius > 0.0f) {
        input = DiscBlur::discBlur(input, radius);
    }
    if (input.isNull())
        return {};
    // The region has to be moved into the coordinates of the crop: with read starting at (70, 20),
    // a region at (100, 50) is found at (30, 30).
    QImage layer = part(input, region.translated(-read.topLeft()));
    // The colour steps come after the crop, so no work is spent on the margin.
    PixelRows::applyInPlace(layer, Composition::backgroundSteps(settings));
    return layer;
}

// Same scheme as background, with a margin only when sharpening is on, since the colour steps
// don't need neighbours.
QImage inFocus(const QImage &picture, const QRect &region,
               const std::shared_ptr<const CoreFilterObject> &settings)
{
    const float sharpness = floatSetting(settings, &CoreFilterObject::inFocusSharpness);
    const bool sharpens = sharpness > UnsharpMask::kNeutral;
    const int width = picture.width();
    const int reach = sharpens ? PlaneBlur::reachForSigma(UnsharpMask::sigmaFor(width)) : 0;
    const QRect read = grown(region, reach, picture.size());
    QImage layer = part(picture, read);
    // Here the steps run before the crop: the sharpening that follows reads the margin, which must
    // have the same colours as the region.
    PixelRows::applyInPlace(layer, Composition::inFocusSteps(settings));
    if (sharpens)
        PixelRows::applyInPlace(layer, UnsharpMask::unsharpRows(layer, sharpness, 0, width));
    return part(layer, region.translated(-read.topLeft()));
}

} // namespace

// Whether a region can be computed from a crop. Pixelate can't, for one, because its cells are
// counted from the picture's top-left corner and a crop would shift them. Any setting that fails
// here sends makeLayers to the whole picture.
bool isLocal(const QImage &picture, const std::shared_ptr<const CoreFilterObject> &settings)
{
    return !picture.hasAlphaChannel() && picture.devicePixelRatio() == 1.0 &&
           RedactionStyle::styleOf(settings) != RedactionStyle::Style::Pixelate &&
           !(floatSetting(settings, &CoreFilterObject::motionBlurAmount) > MotionBlur::kNeutral) &&
           !(floatSetting(settings, &CoreFilterObject::inFocusClarity) > ClarityAdjust::kNeutral);
}

// The region stored in the result may be larger than the one asked for, so callers must place the
// layers by it. The mask is at its own size and is enlarged here only where the layers depend on
// it. Empty when the region misses the picture or a layer could not be made.
Layers makeLayers(const QImage &picture, const QRect &region, const QImage &mask,
                  const std::shared_ptr<const CoreFilterObject> &settings)
{
    const QRect inside = region.intersected(picture.rect());
    if (picture.isNull() || inside.isEmpty())
        return {};
    Layers made;
    if (!isLocal(picture, settings)) {
        const bool weighted = Composition::layersFollowMask(settings) && !mask.isNull();
        const QImage enlarged =
            weighted ? asColour(enlargedMask(mask, picture.size(), picture.rect())) : QImage();
        // The layers cover the whole picture here, so later blends of other regions can use them
        // as well.
        made.region = picture.rect();
        made.layers = Composition::makeLayers(picture, settings, enlarged);
        return made.isNull() ? Layers() : made;
    }
    made.region = inside;
    made.layers.background = background(picture, inside, mask, settings);
    made.layers.inFocus = inFocus(picture, inside, settings);
    return made.isNull() ? Layers() : made;
}

// Enlarges the mask over the region plus the feather's reach, softens it, crops, and only then
// completes it. Completing before the feather would let the softening bring back partial weights
// where coverage is at least half. The result has the size of the region clipped to the picture.
QImage blendMask(const QImage &mask, QSize pictureSize, const QRect &region,
                 const std::shared_ptr<const CoreFilterObject> &settings)
{
    const QRect inside = region.intersected(QRect(QPoint(0, 0), pictureSize));
    if (mask.isNull() || inside.isEmpty())
        return {};
    const float edge = floatSetting(settings, &CoreFilterObject::edgeBlurAmount);
    const QRect read = grown(inside, featherReach(settings, pictureSize.width()), pictureSize);
    const QImage enlarged = enlargedMask(mask, pictureSize, read);
    if (enlarged.isNull())
        return {};
    // The full picture width goes in beside the cropped plane, matching the width that
    // featherReach used for the margin.
    const QImage softened = MaskFeather::featherPlane(enlarged, edge, 0, pictureSize.width());
    return softened.isNull() ? QImage()
                             : RedactionStyle::completedMask(
                                   part(softened, inside.translated(-read.topLeft())), settings);
}

// The region must lie within the layers' region, or the result is empty.
QImage blend(const Layers &layers, const QImage &mask, QSize pictureSize, const QRect &region,
             const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (!layers.covers(region) || region.isEmpty())
        return {};
    const QImage weights = blendMask(mask, pictureSize, region, settings);
    if (weights.isNull())
        return {};
    // From picture to layer coordinates: layers starting at (100, 50) and a region at (120, 60)
    // give (20, 10).
    const QRect within = region.translated(-layers.region.topLeft());
    return FlippedImage::blendWithAlphaMask(part(layers.layers.background, within), 20.0f,
                                            part(layers.layers.inFocus, within), weights);
}

// The result has the size of the region clipped to the picture, so it can be smaller than asked
// for. Without a mask the picture's own pixels come back and no filter runs.
QImage compose(const QImage &picture, const QImage &mask, const QRect &region,
               const std::shared_ptr<const CoreFilterObject> &settings)
{
    const QRect inside = region.intersected(picture.rect());
    if (picture.isNull() || inside.isEmpty())
        return {};
    if (mask.isNull())
        return part(picture, inside);
    return blend(makeLayers(picture, inside, mask, settings), mask, picture.size(), inside,
                 settings);
}

} // namespace RegionComposition
