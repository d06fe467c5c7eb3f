#pragma once

#include "imagefiles/StripBandWriter.h"
#include "imagefiles/TiffEncoder.h"

// A TIFF: each strip compressed as soon as the rows it reads are composed, the file put together
// from them once the metadata is known; one written upright from a turned photo is encoded from
// the whole result, turned.
class TiffBandWriter : public StripBandWriter<TiffEncoder::StripStore>
{
public:
    explicit TiffBandWriter(const Layout &layout) : StripBandWriter(layout, false) {}

    int scratches() const override;
    Output finish(QImage whole) override;
};
