#include "imagefiles/GifBandWriter.h"

std::vector<int> GifBandWriter::rowsAhead() const
{
    return m_strips ? GifEncoder::paletteRows(m_layout.stored) : std::vector<int>();
}

bool GifBandWriter::takeRowsAhead(const uchar *const *rows, qsizetype rowBytes,
                                  ImageProblem *problem)
{
    QString error;
    if (!m_strips->makePalette(rows, rowBytes, &error)) {
        *problem = ImageProblem::make(ImageProblem::Kind::WriteFailed, error);
        return false;
    }
    // The strips go into the file in order from now on.
    m_staged = std::make_unique<SafeFileWriter::StagedFile>(m_layout.job->target.path);
    if (m_staged->isGood() &&
        m_strips->streamInto(
            [file = m_staged.get()](qint64 at, const void *data, size_t size) {
                return file->writeAt(at, data, size);
            },
            &error))
        return true;
    // A file that cannot be written is the writer's failure (refused()); else the reason.
    if (m_staged->isGood())
        *problem = ImageProblem::make(ImageProblem::Kind::WriteFailed, error);
    else
        *problem = m_staged->failure().problem;
    return false;
}

BandWriter::Output GifBandWriter::finish(QImage whole)
{
    Output output;
    if (m_strips && m_staged) {
        QString error;
        const bool complete = m_strips->finishStream(&error);
        m_strips.reset();
        return committed(complete, error);
    }
    if (m_strips) {
        output.encoded.bytes = m_strips->encode(&output.error);
        m_strips.reset();
        return output;
    }
    QImage picture = uprightPicture(std::move(whole));
    QImage view = ImageFileWriter::encoderView(picture, m_layout.job->writing);
    // The pixels go once every strip is made, before the file is put together.
    std::optional<GifEncoder::StripStore> store =
        GifEncoder::StripStore::fromPicture(view, 0, &output.error, m_layout.turn());
    view = QImage();
    picture = QImage();
    if (store)
        output.encoded.bytes = store->encode(&output.error);
    return output;
}
