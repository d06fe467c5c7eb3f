#pragma once

#include "imagefiles/BandWriter.h"
#include "imagefiles/JpegEncoder.h"

#include <memory>
#include <vector>

class ThumbnailMaker;

// A JPEG made band by band in the photo's stored layout, right behind the composition, with the
// EXIF thumbnail made from the bands as they pass. With cores to spare each band's pixel work
// (colour conversion, DCT, quantisation) is done by the worker that completes it, and the
// encoder's thread, which every band passes through, does only the entropy coding: the same
// bytes.
class JpegBandWriter : public BandWriter
{
public:
    explicit JpegBandWriter(const Layout &layout);
    ~JpegBandWriter() override;

    Road road() const override { return Road::InOrder; }
    bool start(int bandSlots, ImageProblem *problem,
               std::optional<ImageWriteResult> *refused) override;
    bool prepares() const override { return m_prepares; }
    bool prepare(int slot, const QImage &rows, ImageProblem *problem) override;
    bool write(int slot, const QImage &rows, ImageProblem *problem) override;
    Output finish(QImage whole) override;

private:
    bool m_prepares = false;
    std::vector<JpegEncoder::PreparedBand> m_prepared;
    JpegEncoder::StreamEncoder m_encoder;
    std::unique_ptr<ThumbnailMaker> m_thumbnail;
};
