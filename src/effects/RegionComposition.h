#pragma once

#include "effects/Composition.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class CoreFilterObject;

// One region of the composition of a picture, with the very pixels Composition::compose gives
// there for the whole picture with the painted mask enlarged to it as the export enlarges it
// (MaskPlane), made from the region and the margin its steps read around it: the disc blur's
// reach, the edge blur's and the sharpness blur's, the picture's own edges clamped as the whole
// picture's are. The magnified preview makes the visible part of a large photo this way.
//
// The pixelation (its cells and their noise are the whole picture's), the motion streak (its
// lines start at the picture's edge), clarity (its grid spans the whole picture) and a picture with
// alpha (the blur's form follows the whole picture's opacity) are not made by region: their layers
// are those of the whole picture, blended by region. Headless and safe on any thread.
namespace RegionComposition {

// Whether the layers of a region are made from the region and a margin.
bool isLocal(const QImage &picture, const std::shared_ptr<const CoreFilterObject> &settings);

// The two layers over a region of the picture.
struct Layers
{
    QRect region; // in the picture's pixels
    Composition::Layers layers;
    bool isNull() const { return layers.isNull(); }
    bool covers(const QRect &part) const { return !isNull() && region.contains(part); }
};

// The layers of `region` (clipped to the picture), or of the whole picture when the settings
// are not local. `mask`: the painted mask at any size; read only when the layers follow it
// (Composition::layersFollowMask). Null layers for an empty picture or region, or when a step
// fails.
Layers makeLayers(const QImage &picture, const QRect &region, const QImage &mask,
                  const std::shared_ptr<const CoreFilterObject> &settings);

// The mask over `region` of a picture of `pictureSize` as the blend reads it: enlarged, then its
// edge softened (Composition::blendMask), as one grey channel. Null for a mask with alpha or an
// empty one.
QImage blendMask(const QImage &mask, QSize pictureSize, const QRect &region,
                 const std::shared_ptr<const CoreFilterObject> &settings);

// The composite over `region`, which the layers must cover; null otherwise.
QImage blend(const Layers &layers, const QImage &mask, QSize pictureSize, const QRect &region,
             const std::shared_ptr<const CoreFilterObject> &settings);

// makeLayers, then blend. Without a mask, the picture's region itself.
QImage compose(const QImage &picture, const QImage &mask, const QRect &region,
               const std::shared_ptr<const CoreFilterObject> &settings);

} // namespace RegionComposition
