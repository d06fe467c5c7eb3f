#include "imagefiles/PngBandWriter.h"

int PngBandWriter::rowsBefore(int strip) const
{
    return m_strips ? m_strips->rowsBefore(strip) : 0;
}

BandWriter::Output PngBandWriter::finish(QImage whole)
{
    Output output;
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
