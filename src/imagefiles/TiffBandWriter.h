#pragma once

#include "imagefiles/StripBandWriter.h"
#include "imagefiles/TiffEncoder.h"

// A TIFF: each strip compressed as soon as the rows it reads are composed and written into the
// file as soon as every strip before it is, after the metadata worked out before the first; one
// written upright from a turned photo is encoded from the whole result, turned.
class TiffBandWriter : public StripBandWriter<TiffEncoder::StripStore>
{
public:
    explicit TiffBandWriter(const Layout &layout) : StripBandWriter(layout, false) {}

    bool start(int bandSlots, ImageProblem *problem,
               std::optional<ImageWriteResult> *refused) override;
    int scratches() const override;
    Output finish(QImage whole) override;
};
