#pragma once

#include "effects/PixelRows.h"

#include <QImage>
#include <memory>

class CoreFilterObject;

// The one composition of the picture: the live preview (on the fitted photo) and the export
// and sharing (at full resolution) call it with the same captured record, so the preview shows
// what will be written. Headless and safe on any thread; it reads only what it is given.
//
// Background (the painted region), in the record's redaction style: the blur (the disc, or the
// motion streak when the motion amount is above 0; from painted pixels only with halo-free
// edges), then contrast, highlights, saturation, warmth and the vignette toward its colour; or
// the fill's one colour; or the pixelation's cells, the same steps, then the cells' noise. In focus
// (the unpainted region): brightness, warmth, vividness, clarity, sharpness. The mask's edge is
// softened by the edge blur before it mixes the two. Every control at its neutral value skips its
// step, so those settings give the very pixels of blur and blend alone.
namespace Composition {

// The two versions of a photo that the mask mixes. They depend on the photo and the settings
// only, unless halo-free edges are on (layersFollowMask): then the background depends on the
// mask too, and a stroke needs new layers.
struct Layers
{
    QImage background; // blurred, adjusted, then moved toward the vignette colour
    QImage inFocus;    // the unpainted version, adjusted
    bool isNull() const { return background.isNull() || inFocus.isNull(); }
};

// Whether makeLayers reads the mask (halo-free edges on, in the blur style).
bool layersFollowMask(const std::shared_ptr<const CoreFilterObject> &settings);

// Both layers; the mask is read only when layersFollowMask (with no mask then, the plain blur).
// Null layers when the photo is empty or a step fails.
Layers makeLayers(const QImage &photo, const std::shared_ptr<const CoreFilterObject> &settings,
                  const QImage &mask = QImage());

// The mask as the blend uses it: its edge softened by the edge blur (the mask itself at 0), then
// complete where it covers at least half in the fill and pixelate styles
// (RedactionStyle::completedMask).
QImage blendMask(const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings);

// The background where the (edge-softened) mask's green component is 1, the in-focus version
// where it is 0, mixed by coverage between. The mask has the photo's size (a smaller one
// counts as 0 where it does not reach). Empty when the layers or the mask are empty.
QImage blend(const Layers &layers, const QImage &mask,
             const std::shared_ptr<const CoreFilterObject> &settings);

// makeLayers, then blend. Without a mask the photo itself.
QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings);

// --- the parts the banded form (BandedComposition) shares ---
// The steps that work pixel by pixel: on the blurred background (contrast to the vignette),
// and on the in-focus version (brightness, warmth, vividness); empty when none acts.
PixelRows::RowOperation backgroundSteps(const std::shared_ptr<const CoreFilterObject> &settings);
PixelRows::RowOperation inFocusSteps(const std::shared_ptr<const CoreFilterObject> &settings);
// Whether every step but the disc blur works pixel by pixel, so the picture may be made band by
// band: not the pixelation (its cells and their noise are the whole picture's), no motion streak,
// no halo-free edges (the blur would read the mask), no clarity (its grid spans the whole picture)
// and no sharpness (its blurred lightness plane does too).
bool worksInBands(const std::shared_ptr<const CoreFilterObject> &settings);

} // namespace Composition
