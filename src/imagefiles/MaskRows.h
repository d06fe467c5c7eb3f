#pragma once

#include <QImage>
#include <QSize>

// A mask drawn as its rows are needed rather than held whole (the editor's strokes): each row
// the coverage the composition reads from a mask's green, one byte a pixel, at the photo's
// upright size. A banded export draws the rows of each band on its workers; a road that reads
// the whole mask takes it whole.
class MaskRows
{
public:
    virtual ~MaskRows() = default;

    virtual QSize size() const = 0;
    // Rows [y0, y1) into rows[y - y0], each size().width() bytes long; called on several
    // threads at once. The bytes of a row do not depend on the rows asked for with it.
    virtual void draw(int y0, int y1, uchar *const *rows) const = 0;

    // The whole mask as one grey plane, its rows drawn on every core; null when it cannot be
    // had.
    QImage plane() const;
    // The same as a mask image: RGB32, black where unpainted, the coverage in green.
    QImage image() const;
};
