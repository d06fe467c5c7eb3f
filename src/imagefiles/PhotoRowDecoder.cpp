#include "imagefiles/PhotoRowDecoder.h"

#include "imagefiles/ImageSource.h"

#include <cstring>

namespace {

// What a PNG must be for its rows to be the whole reading's: opaque, 8-bit grey or colour, no
// colour chunks that Qt's reader turns into a colour space.
bool plainOpaque(const PlainPngMask::RowReader &reader)
{
    return (reader.channels() == 1 || reader.channels() == 3) && !reader.statesColours();
}

} // namespace

bool PhotoRowDecoder::takes(const ImageSource &source)
{
    if (source.format() == RasterFormat::JPEG)
        return JpegRowDecoder::takes(source.decoderBytes());
    if ((source.format() != RasterFormat::PNG && source.format() != RasterFormat::TIFF) ||
        !source.decodesCompletely() || source.implausibility())
        return false;
    const QByteArray bytes = source.decoderBytes().toByteArray();
    if (source.format() == RasterFormat::TIFF) {
        TiffRowReader reader;
        return reader.start(bytes) && reader.size() == source.storedSize();
    }
    PlainPngMask::RowReader reader;
    return reader.start(bytes) && plainOpaque(reader) && reader.size() == source.storedSize();
}

bool PhotoRowDecoder::start(const ImageSource &source)
{
    if (source.format() == RasterFormat::JPEG) {
        if (!m_jpeg.start(source.decoderBytes()))
            return false;
        m_size = m_jpeg.size();
        return true;
    }
    if ((source.format() != RasterFormat::PNG && source.format() != RasterFormat::TIFF) ||
        !source.decodesCompletely() || source.implausibility()) {
        m_error = QStringLiteral("rows: the picture is read whole");
        return false;
    }
    m_bytes = source.decoderBytes().toByteArray();
    if (source.format() == RasterFormat::TIFF) {
        m_kind = Kind::Tiff;
        if (!m_tiffRows.start(m_bytes) || m_tiffRows.size() != source.storedSize()) {
            m_error = QStringLiteral("TIFF rows: not an 8-bit grey or colour picture in strips");
            return false;
        }
        m_size = m_tiffRows.size();
        return true;
    }
    m_kind = Kind::Png;
    if (!m_pngRows.start(m_bytes) || !plainOpaque(m_pngRows) ||
        m_pngRows.size() != source.storedSize()) {
        m_error = QStringLiteral("PNG rows: not an opaque 8-bit picture of the plain layout");
        return false;
    }
    m_size = m_pngRows.size();
    return true;
}

const QByteArray &PhotoRowDecoder::iccProfile() const
{
    static const QByteArray none;
    return m_kind == Kind::Jpeg ? m_jpeg.iccProfile() : none;
}

bool PhotoRowDecoder::readRows(uchar *const *rows, int count)
{
    if (m_kind == Kind::Jpeg)
        return m_jpeg.readRows(rows, count);
    if (count < 0 || m_row + count > m_size.height()) {
        m_error = QStringLiteral("rows beyond the picture");
        return false;
    }
    const bool tiff = m_kind == Kind::Tiff;
    const bool grey = (tiff ? m_tiffRows.channels() : m_pngRows.channels()) == 1;
    const int width = m_size.width();
    for (int i = 0; i < count; ++i) {
        const uchar *in = tiff ? m_tiffRows.next() : m_pngRows.next();
        if (!in) {
            m_error = tiff ? m_tiffRows.errorString()
                           : QStringLiteral("PNG rows: the image data is damaged or ends early");
            return false;
        }
        uchar *out = rows[i];
        for (int x = 0; x < width; ++x, out += 4) {
            const uchar *pixel = grey ? in + x : in + 3 * x;
            out[0] = grey ? pixel[0] : pixel[2];
            out[1] = grey ? pixel[0] : pixel[1];
            out[2] = pixel[0];
            out[3] = 0xFF;
        }
        ++m_row;
    }
    return true;
}

QString PhotoRowDecoder::damageWarning(const QString &displayName) const
{
    return m_kind == Kind::Jpeg ? m_jpeg.damageWarning(displayName) : QString();
}
