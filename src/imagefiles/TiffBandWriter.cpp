#include "imagefiles/TiffBandWriter.h"

#include "imagefiles/ImageOrientation.h"

#include <algorithm>

bool TiffBandWriter::start(int bandSlots, ImageProblem *problem,
                           std::optional<ImageWriteResult> *refused)
{
    if (!StripBandWriter::start(bandSlots, problem, refused))
        return false;
    if (!m_strips)
        return true;
    // Each metadata structure the writing tries, with the sample file it gives.
    std::vector<std::pair<QByteArray, QByteArray>> tried;
    const bool big = m_strips->isBig();
    ImageFileWriter::Encoded encoded;
    encoded.bigTiff = big;
    encoded.encodeTiff = [&tried, big](const QByteArray &metadata, QString *error) {
        QByteArray sample = TiffEncoder::sample(big, metadata, error);
        tried.emplace_back(sample, metadata);
        return sample;
    };
    if (!streamStrips(std::move(encoded), refused))
        return false;
    // The structure whose sample the writing kept; a BigTIFF only unchanged, as it gets its
    // metadata added to the whole file. Else the strips are held and the file made at the end.
    const auto kept = std::find_if(tried.begin(), tried.end(), [this](const auto &sample) {
        return sample.first == m_sample.file;
    });
    if (kept == tried.end() || (big && !kept->second.isEmpty()))
        return true;
    m_staged = std::make_unique<SafeFileWriter::StagedFile>(m_layout.job->target.path);
    QString error;
    if (!m_staged->isGood() ||
        !m_strips->streamInto(
            [file = m_staged.get()](qint64 at, const void *data, size_t size) {
                return file->writeAt(at, data, size);
            },
            m_layout.dotsPerMeter, m_layout.colorSpace, kept->second, &error)) {
        *refused = m_staged->isGood() ? ImageWriteResult::failure(error) : m_staged->failure();
        return false;
    }
    return true;
}

int TiffBandWriter::scratches() const
{
    // A strip's scratch holds 10 MB (its rows, room for its worst case); one costs memory only
    // once used.
    return std::clamp(m_layout.workers / 2, 2, 8);
}

BandWriter::Output TiffBandWriter::finish(QImage whole)
{
    Output output;
    if (m_strips && m_staged) {
        QString error;
        const bool complete = m_strips->finishStream(&error);
        m_strips.reset();
        return committed(complete, error);
    }
    if (m_strips) {
        output.encoded.bigTiff = m_strips->isBig();
        output.encoded.encodeTiff =
            [store = std::move(*m_strips), colorSpace = m_layout.colorSpace,
             dotsPerMeter = m_layout.dotsPerMeter](const QByteArray &metadata, QString *error) {
                return store.encode(dotsPerMeter, colorSpace, error, metadata);
            };
        m_strips.reset();
        return output;
    }
    if (m_layout.turn() != 1)
        whole = ImageOrientation::transformed(whole,
                                              ImageOrientation::transformationFor(m_layout.turn()));
    output.encoded.bigTiff = TiffEncoder::needsBigTiff(whole);
    output.encoded.encodeTiff = [pixels = std::make_shared<QImage>(std::move(whole)),
                                 job = m_layout.job](const QByteArray &metadata, QString *error) {
        return TiffEncoder::encode(ImageFileWriter::encoderView(*pixels, job->writing), 0, error,
                                   metadata);
    };
    return output;
}
