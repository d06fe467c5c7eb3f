#include "effects/Composition.h"

#include "effects/CoreFilterObject.h"
#include "effects/FlippedImage.h"
#include "effects/Utils.h"

#include <QColor>

namespace Composition {

Layers makeLayers(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (photo.isNull())
        return {};
    const Utils &utils = Utils::sharedUtils();
    Layers layers;
    layers.background = utils.applyfilterOnBlurImage(photo, QString(), settings);
    layers.inFocus = utils.applyfilterOnInFocusImage(photo, QString(), settings);
    const float vignette = settings ? floatValue(settings->vignetteAmount()) : 0.0f;
    if (vignette > 0.0f && !layers.background.isNull()) {
        const QColor toward = settings->colorVignette().value_or(QColor(0, 0, 0));
        layers.background =
            FlippedImage::vignetteWithRadius(layers.background, 0.0f, vignette, toward);
    }
    if (layers.isNull())
        return {};
    return layers;
}

QImage blend(const Layers &layers, const QImage &mask,
             const std::shared_ptr<const CoreFilterObject> &settings)
{
    Q_UNUSED(settings);
    if (layers.isNull() || mask.isNull())
        return {};
    return FlippedImage::blendWithAlphaMask(layers.background, 20.0f, layers.inFocus, mask);
}

QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (mask.isNull())
        return photo;
    return blend(makeLayers(photo, settings), mask, settings);
}

} // namespace Composition
