/*
 * Sets up a brush on a canvas and measures what was painted by scanning an image's alpha values.
 * Bounds and pixel counts use a threshold that alpha must exceed, while blobCentres() accepts any
 * alpha above zero, so faint edges can join two blobs there.
 */
#include "PaintTestSupport.h"

#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"

#include <QColor>
#include <vector>

namespace PaintTestSupport {

void setBrushState(AKPaintView *view, float hardness, float pointSize, float spacing, bool eraser)
{
    view->setBrushColor(QColor::fromRgbF(0, 1, 0, 1));
    view->setPointAlpha(0.5f);
    view->setEraser(eraser);
    view->setHardness(hardness);
    // The brush image is built from the same hardness, eraser flag and 0.5 that the view was just
    // given, so these values have to be changed together.
    view->setBrush(AKPaintControl::brushImageWithHardness(hardness, eraser, 0.5f));
    view->setPointSize(pointSize);
    view->setBrushPixelStep(spacing);
}

QRect paintedBounds(const QImage &image, int threshold)
{
    // Starts as a null rectangle, which adds nothing when united with a pixel. An image without
    // painted pixels returns it unchanged.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int paintedPixelCount(const QImage &image, int threshold)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > threshold ? 1 : 0;
    return count;
}

QList<QPointF> blobCentres(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<char> seen(std::size_t(w) * h, 0);
    QList<QPointF> centres;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || qAlpha(image.pixel(x0, y0)) == 0)
                continue;
            double sx = 0, sy = 0;
            int n = 0;
            // The group is filled with an explicit stack instead of recursion, so a large painted
            // area cannot exhaust the call stack.
            std::vector<QPoint> stack{QPoint(x0, y0)};
            seen[y0 * w + x0] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                // Sums pixel centres: pixels (2,0) and (3,0) give sx = 2.5 + 3.5 = 6 and n = 2, so
                // the centre is (3.0, 0.5).
                sx += p.x() + 0.5;
                sy += p.y() + 0.5;
                ++n;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    // The bounds test has to precede the index into seen, where x = -1 would land
                    // on the previous row.
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h)
                        continue;
                    if (seen[q.y() * w + q.x()] || qAlpha(image.pixel(q)) == 0)
                        continue;
                    // Marked when pushed, not when popped; otherwise two neighbours could push the
                    // same pixel and it would be counted twice.
                    seen[q.y() * w + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            centres.append(QPointF(sx / n, sy / n));
        }
    }
    return centres;
}

} // namespace PaintTestSupport
