#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

// A photo-like picture with labelled faces pasted at known places on a textured background.
namespace FaceScene {

struct Scene
{
    QImage picture; // RGB32
    QList<QRect> faces;
};

// `faces` (Grayscale8 patches) each `width` pixels wide, spread over a picture of `size`.
Scene make(QSize size, const QList<QImage> &faces, int width);

} // namespace FaceScene
