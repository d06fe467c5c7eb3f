#pragma once

#include "imagefiles/BandWriter.h"
#include "imagefiles/SafeFileWriter.h"
#include "imagefiles/StreamedExportMetadata.h"
#include "imagefiles/UprightResult.h"

#include <memory>
#include <optional>
#include <vector>

// A format whose encoder compresses strips of rows on any thread (`Store`: a TIFF's, PNG's or
// GIF's StripStore). In the stored layout each strip is compressed as soon as the rows it reads
// are composed; a file written upright from a turned photo is encoded from the whole result,
// which an opaque one holds compactly (UprightResult) where the format's encoder reads it turned.
template <class Store> class StripBandWriter : public BandWriter
{
public:
    Road road() const override { return m_strips || m_upright ? Road::Strips : Road::Whole; }
    bool start(int, ImageProblem *, std::optional<ImageWriteResult> *) override
    {
        if (m_upright)
            m_upright->allocate(m_layout.stored, m_layout.colorSpace);
        if (m_strips)
            for (int i = 0; i < scratches(); ++i)
                m_scratch.push_back(std::make_unique<typename Store::Scratch>());
        return true;
    }
    int rowsPerStrip() const override
    {
        return m_strips ? m_strips->rowsPerStrip() : BandWriter::rowsPerStrip();
    }
    int strips() const override
    {
        return m_strips ? m_strips->strips() : UprightResult::strips(m_layout.stored);
    }
    int scratches() const override { return std::max(2, m_layout.workers); }
    bool compress(int strip, const uchar *const *rows, qsizetype rowBytes, int scratch,
                  ImageProblem *) override
    {
        if (m_upright)
            m_upright->store(strip * kBandHeight, kBandHeight, rows);
        else
            m_strips->compress(strip, rows, rowBytes, *m_scratch[size_t(scratch)]);
        return true;
    }
    void workDone() override { m_scratch.clear(); }
    bool needsWholePicture() const override { return m_needsWholePicture; }
    std::optional<ImageWriteResult> refused() const override
    {
        if (m_staged && !m_staged->isGood())
            return m_staged->failure();
        return std::nullopt;
    }

protected:
    // `holdsUpright`: whether the format's encoder reads a held result turned.
    StripBandWriter(const Layout &layout, bool holdsUpright) : BandWriter(layout)
    {
        if (layout.keepsStoredLayout())
            m_strips.emplace(layout.stored, layout.resultFormat);
        else if (holdsUpright && UprightResult::holds(layout.resultFormat))
            m_upright.emplace();
    }

    // The picture a file written upright is encoded from.
    QImage uprightPicture(QImage whole) { return m_upright ? m_upright->take() : std::move(whole); }

    // The strips streamed into the file (Store::streamInto) once its metadata is known from a
    // sample file with no pixels (StreamedExportMetadata::withMetadata), which sets the members
    // below. False when nothing can be written, with the failure in *refused.
    bool streamStrips(ImageFileWriter::Encoded sample, std::optional<ImageWriteResult> *refused)
    {
        StreamedExportMetadata::Sample made =
            StreamedExportMetadata::withMetadata(m_layout, std::move(sample));
        if (made.needsWholePicture || made.needsDecodedMask || made.failure) {
            m_needsWholePicture = made.needsWholePicture || made.needsDecodedMask;
            *refused = std::move(made.failure);
            return false;
        }
        m_sample = std::move(made);
        return true;
    }
    // The file in place once its last strip is in, with the metadata's warnings.
    Output committed(bool complete, const QString &error)
    {
        Output output;
        output.written = !m_staged->isGood() ? m_staged->failure()
                         : complete          ? m_staged->commit()
                                             : ImageWriteResult::failure(error);
        output.written->metadataWarnings = m_sample.warnings;
        output.written->metadataNotices = m_sample.notices;
        return output;
    }

    std::optional<Store> m_strips;
    std::vector<std::unique_ptr<typename Store::Scratch>> m_scratch;
    std::optional<UprightResult> m_upright;
    std::unique_ptr<SafeFileWriter::StagedFile> m_staged; // the streamed file
    StreamedExportMetadata::Sample m_sample;
    bool m_needsWholePicture = false;
};
