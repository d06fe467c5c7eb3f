#pragma once

#include <QIcon>
#include <QRect>
#include <QString>

class QPainter;

// Named artwork from the resource folder "images" (SVG preferred, PNG otherwise).
namespace ImageResources {
QString pathForName(const QString &name);
QIcon icon(const QString &name);
void paint(QPainter &painter, const QString &name, const QRect &target, bool enabled = true);
} // namespace ImageResources
