#include "imagefiles/GifBandWriter.h"

std::vector<int> GifBandWriter::rowsAhead() const
{
    return m_strips ? GifEncoder::paletteRows(m_layout.stored) : std::vector<int>();
}

bool GifBandWriter::takeRowsAhead(const uchar *const *rows, qsizetype rowBytes,
                                  ImageProblem *problem)
{
    QString error;
    if (m_strips->makePalette(rows, rowBytes, &error))
        return true;
    *problem = ImageProblem::make(ImageProblem::Kind::WriteFailed, error);
    return false;
}

BandWriter::Output GifBandWriter::finish(QImage whole)
{
    Output output;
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
