#pragma once

#include <QImage>

// Colour controls on the stored (unpremultiplied) components in [0, 1], in this order:
// saturation mixes each pixel with its luminance (Rec. 709 weights) by `saturation`,
// brightness is added, contrast scales around mid grey; results are clipped. With the
// neutral values (0, 1, 1) every value comes out as it went in, which turns a grey or
// indexed photo into an RGB one: RGB32 / ARGB32 premultiplied for 8-bit sources, RGBX64 /
// RGBA64 premultiplied for deeper ones. Empty for an empty image.
namespace ColorControls {

QImage colorControls(const QImage &image, float brightness, float contrast, float saturation);

} // namespace ColorControls
