/*
 * Paints a strip from three named images: the caps get the width that keeps their proportions at
 * the target height, and the middle gets what they leave.
 */
#include "controls/ThreePartImage.h"

#include "controls/ImageResources.h"

#include <QPainter>

namespace ThreePartImage {

namespace {
// Keeps the image's proportions: 10 by 20 at height 40 gives 20. An empty natural size counts as
// width 0, which also avoids dividing by zero.
qreal capWidth(const QString &name, qreal height)
{
    const QSizeF size = ImageResources::naturalSize(name);
    return size.isEmpty() ? 0.0 : size.width() * height / size.height();
}
} // namespace

void drawHorizontal(QPainter &painter, const QRectF &bounds, const QString &startCap,
                    const QString &middleFill, const QString &endCap)
{
    if (bounds.isEmpty())
        return;
    qreal start = capWidth(startCap, bounds.height());
    qreal end = capWidth(endCap, bounds.height());
    // Caps wider together than the bounds share the width in proportion.
    if (start + end > bounds.width()) {
        // Caps of 30 and 10 in a width of 20 give a scale of 0.5, so they become 15 and 5 and the
        // middle gets 0.
        const qreal scale = bounds.width() / (start + end);
        start *= scale;
        end *= scale;
    }
    // The caller's opacity, composition mode and hints come back with restore().
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF middle(bounds.left() + start, bounds.top(), bounds.width() - start - end,
                        bounds.height());
    ImageResources::draw(painter, middleFill, middle);
    ImageResources::draw(painter, startCap,
                         QRectF(bounds.left(), bounds.top(), start, bounds.height()));
    ImageResources::draw(painter, endCap,
                         QRectF(bounds.right() - end, bounds.top(), end, bounds.height()));
    painter.restore();
}

} // namespace ThreePartImage
