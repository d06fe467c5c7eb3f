#pragma once

#include "imagefiles/PngEncoder.h"
#include "imagefiles/StripBandWriter.h"

// A PNG: each strip filtered and deflated as soon as the rows it reads are composed, and written
// into the file as soon as every strip before it is, after the head with the metadata; or encoded
// from the whole result, read turned.
class PngBandWriter : public StripBandWriter<PngEncoder::StripStore>
{
public:
    explicit PngBandWriter(const Layout &layout) : StripBandWriter(layout, true) {}

    bool start(int bandSlots, ImageProblem *problem,
               std::optional<ImageWriteResult> *refused) override;
    int rowsBefore(int strip) const override;
    Output finish(QImage whole) override;
};
