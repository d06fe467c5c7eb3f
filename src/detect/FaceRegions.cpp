/*
 * Grows boxes into ellipses, tests points against them and paints them into a greyscale mask. An
 * ellipse travels as its bounding rectangle throughout, so growing, hit test and painting share
 * one form. The mask builder clears a new image, then reuses the painter.
 */
#include "detect/FaceRegions.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace FaceRegions {

QRectF ellipseAround(const QRectF &box, double growth)
{
    const QSizeF size(box.width() * growth, box.height() * growth);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

std::vector<QRectF> ellipsesAround(const std::vector<QRectF> &boxes, double growth)
{
    std::vector<QRectF> ellipses;
    ellipses.reserve(boxes.size());
    for (const QRectF &box : boxes)
        ellipses.push_back(ellipseAround(box, growth));
    return ellipses;
}

bool contains(const QRectF &ellipse, QPointF point)
{
    // Also keeps the divisions below from a zero width or height.
    if (ellipse.isEmpty())
        return false;
    // Offsets in half-axes: in bounds 40 x 20 at the origin, point (30, 10) gives dx 0.5, dy 0, so
    // inside.
    const double dx = (point.x() - ellipse.center().x()) / (ellipse.width() / 2);
    const double dy = (point.y() - ellipse.center().y()) / (ellipse.height() / 2);
    return dx * dx + dy * dy <= 1.0;
}

void paint(QImage &mask, const std::vector<QRectF> &ellipses, QSize photoSize)
{
    if (mask.isNull() || ellipses.empty() || photoSize.isEmpty())
        return;
    if (mask.format() != QImage::Format_Grayscale8)
        mask = mask.convertToFormat(QImage::Format_Grayscale8);
    // White over the mask: a rim pixel's coverage only ever raises what the mask holds.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.scale(double(mask.width()) / photoSize.width(),
                  double(mask.height()) / photoSize.height());
    QPainterPath path;
    // The default odd-even rule would leave a hole where two ellipses overlap.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF &ellipse : ellipses)
        path.addEllipse(ellipse);
    painter.drawPath(path);
}

QImage mask(QSize size, const std::vector<QRectF> &ellipses)
{
    QImage image(size, QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    // A new QImage starts uninitialised, and paint() only adds white.
    image.fill(0);
    paint(image, ellipses, size);
    return image;
}

} // namespace FaceRegions
