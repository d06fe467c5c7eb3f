#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// A horizontal three-part image: start cap at the left, end cap at the right, both at their own
// width scaled to the height of the bounds, and the middle fill stretched between them.
namespace ThreePartImage {
void drawHorizontal(QPainter &painter, const QRectF &bounds, const QString &startCap,
                    const QString &middleFill, const QString &endCap);
} // namespace ThreePartImage
