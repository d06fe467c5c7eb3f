#pragma once

#include "imagefiles/BandWriter.h"
#include "imagefiles/BmpEncoder.h"
#include "imagefiles/SafeFileWriter.h"
#include "imagefiles/UprightResult.h"

#include <memory>
#include <optional>
#include <vector>

// A BMP in the stored layout gets its rows written straight into the file at their places as
// the bands come, under a name of its own until it is complete; one written upright from a
// turned photo is written from the whole result, read turned (UprightResult).
class BmpBandWriter : public BandWriter
{
public:
    explicit BmpBandWriter(const Layout &layout);
    ~BmpBandWriter() override;

    Road road() const override;
    bool start(int bandSlots, ImageProblem *problem,
               std::optional<ImageWriteResult> *refused) override;
    int rowsPerStrip() const override;
    int strips() const override;
    int scratches() const override { return std::max(2, m_layout.workers); }
    bool compress(int strip, const uchar *const *rows, qsizetype rowBytes, int scratch,
                  ImageProblem *problem) override;
    std::optional<ImageWriteResult> refused() const override;
    void workDone() override { m_scratch.clear(); }
    Output finish(QImage whole) override;

private:
    bool m_inPlace = false; // the rows go into the file as they come
    std::optional<BmpEncoder::FileLayout> m_file;
    std::unique_ptr<SafeFileWriter::StagedFile> m_staged;
    std::vector<std::vector<uchar>> m_scratch;
    std::optional<UprightResult> m_upright;
};
