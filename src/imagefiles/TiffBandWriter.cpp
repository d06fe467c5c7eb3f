#include "imagefiles/TiffBandWriter.h"

#include "imagefiles/ImageOrientation.h"

#include <algorithm>

int TiffBandWriter::scratches() const
{
    // A strip's scratch holds 10 MB (its rows, room for its worst case); one costs memory only
    // once used.
    return std::clamp(m_layout.workers / 2, 2, 8);
}

BandWriter::Output TiffBandWriter::finish(QImage whole)
{
    Output output;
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
