#pragma once

#include <QImage>
#include <QRect>

// The edge clamp: the image extended without end, every pixel outside it repeating the
// nearest edge pixel. affineClamp renders one region of that plane (coordinates of the
// image, which may reach outside it) as ARGB32 premultiplied; empty for an empty image or
// region. The disc blur reads its input the same way without building the extended image.
namespace EdgeClamp {

QImage affineClamp(const QImage &image, const QRect &region);

} // namespace EdgeClamp
