#pragma once

#include "paint/AKPaintStep.h"

#include <QImage>
#include <QSize>
#include <memory>

// The painted mask drawn from the steps on the CPU, at any size, as the canvas draws them at its
// own: each segment a row of stamps (the brush profile of its hardness, its point size and
// spacing scaled from the canvas it was recorded on to the picture's width), painted over with
// the brush colour's green and its alpha, erased by the stamp's coverage; a clear, an inversion
// or a picture step as on the canvas. Only the green component is kept, the one the composition
// reads. At the photo's size the mask's edges are as sharp as the brush's hardness draws them,
// whatever size the window gave the canvas.
namespace StrokeRaster {

// The mask of `size` (RGB32, black where unpainted, the coverage in green), made band by band on
// up to `maxThreads` threads (0: every core). Empty for an empty size.
QImage render(const AKPaintStepList &steps, QSize size, int maxThreads = 0);

// Rows [y0, y1) of that mask, one coverage byte a pixel, into rows[y - y0] (each `size`'s width
// long): the same bytes render() gives those rows, without the rest of the picture.
void renderRows(const AKPaintStepList &steps, QSize size, int y0, int y1, uchar *const *rows);

// renderRows for a mask drawn band by band as an export needs its rows, on several threads at
// once: the steps are looked through (and their pictures scaled) once, not for every band.
class Rows
{
public:
    Rows(AKPaintStepList steps, QSize size);
    ~Rows();
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    QSize size() const { return m_size; }
    // The same bytes as renderRows(steps, size, y0, y1, rows); safe on any thread.
    void draw(int y0, int y1, uchar *const *rows) const;

private:
    struct Prepared;
    QSize m_size;
    std::unique_ptr<const Prepared> m_prepared;
};

// A mask kept at one size (the canvas's) while strokes are added: each call draws only the steps
// appended since the last one, so that a stroke reaches the preview without the canvas being
// read back. The same bytes render() gives at that size when drawn at full size.
class Picture
{
public:
    explicit Picture(QSize size);
    ~Picture();
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    QSize size() const;
    // Brings the picture to `steps`: the new ones drawn on top when the list only grew, the
    // whole list again otherwise (an undo, a replaced list).
    void draw(const AKPaintStepList &steps);
    // RGB32, the coverage in green, black where unpainted.
    QImage mask() const;

private:
    struct Kept;
    std::unique_ptr<Kept> m_kept;
};

} // namespace StrokeRaster
