#include "imagefiles/JpegBandWriter.h"

#include "imagefiles/ImageSource.h"
#include "imagefiles/MetadataTransfer.h"
#include "imagefiles/ThumbnailMaker.h"

namespace {

// Below this many workers the pixel work stays on the encoder's thread: the preparing costs a
// little more in all (its blocks copied once more), which only spare cores repay.
constexpr int kWorkersForPreparedBands = 4;

// The encoder's failure: memory it could not have, or a write refused.
ImageProblem encodingFailed(const JpegEncoder::StreamEncoder &encoder, const QString &why)
{
    return ImageProblem::make(encoder.outOfMemory() ? ImageProblem::Kind::NotEnoughMemory
                                                    : ImageProblem::Kind::WriteFailed,
                              why);
}

} // namespace

JpegBandWriter::JpegBandWriter(const Layout &layout)
    : BandWriter(layout), m_prepares(layout.workers >= kWorkersForPreparedBands)
{
}

JpegBandWriter::~JpegBandWriter() = default;

bool JpegBandWriter::start(int bandSlots, ImageProblem *problem, std::optional<ImageWriteResult> *)
{
    const StreamedExport::Job &job = *m_layout.job;
    if (job.writing.metaInfoDict && MetadataTransfer::fromSource(*job.source).hasExifThumbnail())
        m_thumbnail = std::make_unique<ThumbnailMaker>(m_layout.stored, m_layout.resultFormat);
    m_prepared.resize(m_prepares ? size_t(bandSlots) : 0);
    const QByteArray icc =
        m_layout.colorSpace.isValid() ? m_layout.colorSpace.iccProfile() : QByteArray();
    if (!m_encoder.start(m_layout.stored, job.writing.sliderExportQuality, {}, icc,
                         m_layout.dotsPerMeter, m_prepares)) {
        *problem = encodingFailed(m_encoder, m_encoder.errorString());
        return false;
    }
    return true;
}

bool JpegBandWriter::prepare(int slot, const QImage &rows, ImageProblem *problem)
{
    QString error;
    if (m_encoder.prepare(rows, m_prepared[size_t(slot)], &error))
        return true;
    *problem = encodingFailed(m_encoder, error);
    return false;
}

bool JpegBandWriter::write(int slot, const QImage &rows, ImageProblem *problem)
{
    const bool written =
        m_prepares ? m_encoder.writePrepared(m_prepared[size_t(slot)]) : m_encoder.writeRows(rows);
    if (!written) {
        *problem = encodingFailed(m_encoder, m_encoder.errorString());
        return false;
    }
    if (m_thumbnail)
        m_thumbnail->addRows(rows);
    return true;
}

BandWriter::Output JpegBandWriter::finish(QImage)
{
    Output output;
    output.encoded.bytes = m_encoder.finish();
    output.error = m_encoder.errorString();
    if (m_thumbnail)
        output.encoded.thumbnail = [thumbnail = m_thumbnail.get()] {
            return thumbnail->thumbnail();
        };
    return output;
}
