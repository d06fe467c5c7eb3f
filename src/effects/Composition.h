#pragma once

#include <QImage>
#include <memory>

class CoreFilterObject;

// The one composition of the picture: the live preview (on the fitted photo) and the export
// and sharing (at full resolution) call it with the same captured record, so the preview shows
// what will be written. Headless and safe on any thread; it reads only what it is given.
namespace Composition {

// The two versions of a photo that the mask mixes. They depend on the photo and the settings
// only, so a stroke (a new mask) re-blends them without blurring again.
struct Layers
{
    QImage background; // blurred, then darkened toward the vignette colour
    QImage inFocus;    // the unpainted version
    bool isNull() const { return background.isNull() || inFocus.isNull(); }
};

// Blur of the background (radius ∝ the photo's width), darkening of it by the vignette amount
// toward the vignette colour (black when none is set), and the in-focus version. Null layers
// when the photo is empty or a step fails.
Layers makeLayers(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings);

// The background where the mask's green component is 1, the in-focus version where it is 0,
// mixed by coverage between. The mask has the photo's size (a smaller one counts as 0 where it
// does not reach). Empty when the layers or the mask are empty.
QImage blend(const Layers &layers, const QImage &mask,
             const std::shared_ptr<const CoreFilterObject> &settings);

// makeLayers, then blend. Without a mask the photo itself.
QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings);

} // namespace Composition
