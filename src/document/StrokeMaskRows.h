#pragma once

#include "imagefiles/MaskRows.h"
#include "paint/AKPaintStep.h"
#include "paint/StrokeRaster.h"

#include <QSize>

// The editor's mask for an export: drawn from the canvas's steps at the photo's size as the
// export needs its rows, so no full-size mask is made before the export starts. The steps are
// copied: the canvas may go on changing its own while the export draws on other threads.
class StrokeMaskRows : public MaskRows
{
public:
    StrokeMaskRows(const AKPaintStepList &steps, QSize size);

    QSize size() const override { return m_rows.size(); }
    void draw(int y0, int y1, uchar *const *rows) const override;

private:
    static AKPaintStepList copied(const AKPaintStepList &steps);
    StrokeRaster::Rows m_rows;
};
