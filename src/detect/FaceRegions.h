#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <vector>

// What a found face becomes in the mask: an ellipse grown around its box, painted at full
// weight with an anti-aliased rim.
namespace FaceRegions {

// Box width and height times this: forehead, chin and ears, which the cascades' boxes leave out.
inline constexpr double defaultGrowth = 1.3;
inline constexpr double minimumGrowth = 1.0;
inline constexpr double maximumGrowth = 3.0;

// The bounds of the ellipse around `box`, `growth` times its width and height, same centre.
QRectF ellipseAround(const QRectF &box, double growth);
std::vector<QRectF> ellipsesAround(const std::vector<QRectF> &boxes, double growth);

// Whether `point` lies inside the ellipse bounded by `ellipse`.
bool contains(const QRectF &ellipse, QPointF point);

// Paints `ellipses` (in the pixels of a photo of `photoSize`) into `mask`, scaled to the mask's
// own size; what the mask held stays where it weighed more. `mask` is Grayscale8 (made so when
// it is not).
void paint(QImage &mask, const std::vector<QRectF> &ellipses, QSize photoSize);

// A mask of `size` holding only `ellipses` (in a photo of that size).
QImage mask(QSize size, const std::vector<QRectF> &ellipses);

} // namespace FaceRegions
