#pragma once

#include <QImage>
#include <QSize>

// A generated photo-like picture for the benchmarks: smooth shapes and shading at several
// scales, hard edges, fine texture and sensor-like grain, so that neither an encoder nor a
// filter can shortcut it the way it could a flat test card or pure noise.
// Detailed: lines of glyph-like strokes (text) over bright and dark bars, and a stronger grain,
// as a street photo with signs or a scanned document holds: a 24 MP PNG of it is about three
// times the size of the plain picture's.
QImage photoLikeImage(QSize size, bool deep = false, bool detailed = false);
