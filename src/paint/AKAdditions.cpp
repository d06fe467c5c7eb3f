/*
 * Turns an OpenGL widget into an image with one pixel per point. The paint canvas is asked for its
 * own picture; another view is read from its framebuffer in device pixels, flipped and scaled.
 */
#include "paint/AKAdditions.h"

#include "paint/AKPaintView.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <cmath>

namespace AKAdditions {

QImage snapshot(QOpenGLWidget *view)
{
    if (!view)
        return {};
    if (auto *canvas = qobject_cast<AKPaintView *>(view))
        return canvas->snapshot();

    // Any other view: its framebuffer holds device pixels, brought back to one per point.
    const int w = view->width();
    const int h = view->height();
    if (w <= 0 || h <= 0)
        return {};
    if (!view->context())
        view->grabFramebuffer();
    if (!view->context())
        return {};
    view->makeCurrent();
    const qreal dpr = view->devicePixelRatioF();
    // At a ratio of 1.5 a width of 101 points reads lround(151.5) = 152 pixels, which the scaling
    // below brings back to 101.
    const int dw = int(std::lround(w * dpr));
    const int dh = int(std::lround(h * dpr));
    QImage image(dw, dh, QImage::Format_RGBA8888_Premultiplied);
    QOpenGLFunctions *gl = view->context()->functions();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    view->doneCurrent();
    // OpenGL hands over the bottom row first.
    image = image.mirrored(false, true);
    if (image.size() != QSize(w, h))
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace AKAdditions
