#pragma once

#include <QImage>
#include <memory>

class CoreFilterObject;

// The composition of a photo of 16 bits a sample in 16 bits, for exports whose format keeps
// them (TIFF, PNG): the disc blur's flat average in linear light over the same disc as
// DiscBlur, the picture's edges repeated, then the mix by the softened mask on stored values,
// as the 8-bit composition does, in double precision. It takes the settings whose other steps
// are all at their neutral values; any other setting needs the 8-bit composition.
namespace DeepComposition {

// Whether compose() makes a photo of this format with these settings: opaque, of more than 8
// bits a sample, and settings that only blur and mix.
bool takes(QImage::Format format, const std::shared_ptr<const CoreFilterObject> &settings);

// RGBX64; null when !takes(), or when an allocation fails. `mask` is the photo's size (its
// green component 1 where blurred), softened here as the 8-bit composition softens it.
QImage compose(const QImage &photo, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings, int maxThreads = 0);

} // namespace DeepComposition
