#pragma once

#include <QImage>

class QOpenGLWidget;

// Read-back of an OpenGL view's picture.
namespace AKAdditions {

// w x h pixels, w and h the view's size in points truncated, top row first, premultiplied
// RGBA: one pixel per point whatever the screen's device pixel ratio. The paint canvas answers
// with its own points-sized picture; any other view is read from its framebuffer. An empty
// image when nothing can be read.
QImage snapshot(QOpenGLWidget *view);

} // namespace AKAdditions
