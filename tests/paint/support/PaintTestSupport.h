#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

class AKPaintView;

namespace PaintTestSupport {

// Brush state set directly on a canvas, in green as the editing screen paints.
void setBrushState(AKPaintView *view, float hardness, float pointSize, float spacing,
                   bool eraser = false);

// Smallest rectangle holding every pixel with alpha above `threshold`.
QRect paintedBounds(const QImage &image, int threshold = 0);
int paintedPixelCount(const QImage &image, int threshold = 0);

// Centroids (pixel centres at +0.5) of the 4-connected groups of painted pixels, in
// reading order of their first pixel.
QList<QPointF> blobCentres(const QImage &image);

} // namespace PaintTestSupport
