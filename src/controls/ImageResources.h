#pragma once

#include <QIcon>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Named artwork from the resource folder "images" (SVG preferred, PNG otherwise).
namespace ImageResources {
QString pathForName(const QString &name);
QIcon icon(const QString &name);
// The image's own size in points; empty when the name is empty or no such image exists.
QSizeF naturalSize(const QString &name);
// Draws the named image stretched over target; a missing image draws nothing.
void draw(QPainter &painter, const QString &name, const QRectF &target);
} // namespace ImageResources
