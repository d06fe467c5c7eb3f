/*
 * Serves mask rows by forwarding each request to a rasteriser built over cloned steps.
 */
#include "document/StrokeMaskRows.h"

StrokeMaskRows::StrokeMaskRows(const AKPaintStepList &steps, QSize size)
    : m_rows(copied(steps), size)
{
}

void StrokeMaskRows::draw(int y0, int y1, uchar *const *rows) const
{
    m_rows.draw(y0, y1, rows);
}

AKPaintStepList StrokeMaskRows::copied(const AKPaintStepList &steps)
{
    AKPaintStepList copy;
    copy.reserve(steps.size());
    // A null entry is passed on as null, since cloning would dereference it.
    for (const std::shared_ptr<AKPaintStep> &step : steps)
        copy.append(step ? std::make_shared<AKPaintStep>(*step) : nullptr);
    return copy;
}
