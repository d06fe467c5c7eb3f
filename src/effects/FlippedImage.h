#pragma once

#include "effects/RenderContext.h"

#include <QColor>
#include <QImage>

// Compositing and darkening operations on an image (the receiver is the first parameter).
// One point is one pixel in the pipeline; results have the receiver's size.
namespace FlippedImage {

// The painted-region composite: the receiver (blurred version) where the mask's green
// component is 1, overlapImage (in-focus version) where it is 0, mixed per premultiplied
// component in between. The float is not used (callers pass 20). Empty when the receiver,
// the overlap image or the mask is empty.
QImage blendWithAlphaMask(const QImage &image, float value, const QImage &overlapImage,
                          const QImage &MaskImage);

// The darkening of the blurred layer: in linear light every component moves toward the
// colour's, c → t + (c − t) × 2^(−10 × andIntensity), evenly over the whole image (toward
// black: c × 2^(−10 × andIntensity)). The colour's alpha is not used, nor is the radius. The
// receiver itself when andIntensity is 0 or less.
QImage vignetteWithRadius(const QImage &image, float radius, float andIntensity,
                          const QColor &color);

// Renders the filter in the context and returns its output as a new image of the receiver's
// size (scaled when the output's size differs). Empty when the filter gives no output or the
// receiver is empty.
QImage imageFromContext(const QImage &image, const RenderContext &context,
                        const ImageFilter &withFilter);

// The receiver drawn at full opacity over a rectangle filled with Color, same size; opaque
// when the colour is. Empty for an empty image.
QImage addBackgroundToImage(const QImage &image, const QColor &Color);

} // namespace FlippedImage
