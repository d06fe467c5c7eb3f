#pragma once

#include "imagefiles/GifEncoder.h"
#include "imagefiles/StripBandWriter.h"

// A GIF: its palette from rows spread over the picture, made ahead of the others, then each strip
// mapped and compressed as soon as its rows are composed and written into the file as soon as
// every strip before it is; or encoded from the whole result, read turned.
class GifBandWriter : public StripBandWriter<GifEncoder::StripStore>
{
public:
    explicit GifBandWriter(const Layout &layout) : StripBandWriter(layout, true) {}

    std::vector<int> rowsAhead() const override;
    bool takeRowsAhead(const uchar *const *rows, qsizetype rowBytes,
                       ImageProblem *problem) override;
    Output finish(QImage whole) override;
};
