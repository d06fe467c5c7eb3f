/*
 * Makes the PNG in one of three ways: strips streamed into a staged file, strips held and joined
 * at the end, or the whole picture encoded at once. start() settles which by what it leaves in
 * m_strips and m_staged, and finish() branches on the same two members. Streaming needs the head
 * with its metadata in the file first, so a sample without pixels goes through streamStrips()
 * before the store is told where to write.
 */
#include "imagefiles/PngBandWriter.h"

bool PngBandWriter::start(int bandSlots, ImageProblem *problem,
                          std::optional<ImageWriteResult> *refused)
{
    if (!StripBandWriter::start(bandSlots, problem, refused))
        return false;
    if (!m_strips)
        return true;
    const QByteArray head = m_strips->head(m_layout.dotsPerMeter, m_layout.colorSpace);
    const QByteArray sample = PngEncoder::StripStore::sample(head);
    ImageFileWriter::Encoded encoded;
    encoded.bytes = sample;
    if (!streamStrips(std::move(encoded), refused))
        return false;
    // The metadata joins the head; the pixel data and the end follow as they were. Else the
    // strips are held and the file made at the end, as without a stream.
    const QByteArray end = sample.mid(head.size());
    const QByteArray &file = m_sample.file;
    // The sample's tail is 28 bytes, a 16-byte IDAT and a 12-byte IEND. Streaming goes on only if
    // they still close the file, since what precedes them becomes the bytes before the first
    // strip.
    if (!file.endsWith(end) || file.size() < head.size())
        return true;
    const QByteArray withMetadata = file.left(file.size() - end.size());
    m_staged = std::make_unique<SafeFileWriter::StagedFile>(m_layout.job->target.path);
    if (!m_staged->isGood() ||
        !m_staged->writeAt(0, withMetadata.constData(), size_t(withMetadata.size()))) {
        *refused = m_staged->failure();
        return false;
    }
    // The lambda holds a bare pointer, so m_staged has to live until finishStream() has written
    // the trailer.
    m_strips->streamInto(
        [file = m_staged.get()](qint64 at, const void *data, size_t size) {
            return file->writeAt(at, data, size);
        },
        withMetadata.size());
    return true;
}

int PngBandWriter::rowsBefore(int strip) const
{
    return m_strips ? m_strips->rowsBefore(strip) : 0;
}

BandWriter::Output PngBandWriter::finish(QImage whole)
{
    Output output;
    if (m_strips && m_staged) {
        QString error;
        const bool complete = m_strips->finishStream(&error);
        m_strips.reset();
        return committed(complete, error);
    }
    if (m_strips) {
        output.encoded.bytes =
            m_strips->encode(m_layout.dotsPerMeter, m_layout.colorSpace, &output.error);
        m_strips.reset();
        return output;
    }
    const QImage picture = uprightPicture(std::move(whole));
    output.encoded.bytes =
        PngEncoder::encode(ImageFileWriter::encoderView(picture, m_layout.job->writing), 0,
                           &output.error, PngEncoder::deflateLevel, m_layout.turn());
    return output;
}
