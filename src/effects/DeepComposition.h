#pragma once

#include <QImage>
#include <memory>

class CoreFilterObject;

// The composition of a photo of 16 bits a sample in 16 bits, for exports whose format keeps
// them (TIFF, PNG): the disc blur's flat average in linear light over the same disc as
// DiscBlur, the picture's edges repeated, the steps that work pixel by pixel on the blurred
// and the unpainted parts (contrast to the vignette, brightness to vividness) in the 8-bit
// composition's order, then the mix by the softened mask on stored values, as the 8-bit
// composition does; rounded to 16 bits once. The blur style only, and the settings that work in
// bands (Composition::worksInBands); any other needs the 8-bit composition.
namespace DeepComposition {

// Whether compose() makes a photo of this format with these settings: opaque, of more than 8
// bits a sample, the blur style, and settings that work pixel by pixel after the disc.
bool takes(QImage::Format format, const std::shared_ptr<const CoreFilterObject> &settings);

// RGBX64; null when !takes(), or when an allocation fails. `mask` is the photo's size (its
// green component 1 where blurred), softened here as the 8-bit composition softens it.
QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings, int maxThreads = 0);

} // namespace DeepComposition
