#pragma once

#include <QImage>
#include <QSize>

// A generated photo-like picture for the benchmarks: smooth shapes and shading at several
// scales, hard edges, fine texture and sensor-like grain, so that neither an encoder nor a
// filter can shortcut it the way it could a flat test card or pure noise.
QImage photoLikeImage(QSize size, bool deep = false);
