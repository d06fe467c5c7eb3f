/*
 * Gives a photo's pixels in batches of rows by putting one interface over three decoders, for
 * JPEG, PNG and TIFF. start() picks the decoder from the source's format, checks that it can match
 * the whole reading, and fixes the size and row format that the other methods depend on, so it
 * must succeed before they are used. readRows() then moves forward through the picture, converting
 * PNG and TIFF rows to four bytes a pixel. takes() and rowsFor() answer in advance, for PNG and
 * TIFF by starting a decoder they throw away.
 */
#include "imagefiles/PhotoRowDecoder.h"

#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"

#include <cstring>
#include <new>

namespace {

bool greyModel(const ImageSource &source)
{
    return source.properties().value(QStringLiteral("ColorModel")).toString() ==
           QStringLiteral("Gray");
}

// A PNG's rows as the whole reading converts them: grey made colour, then (composed) RGB32 or
// ARGB32 premultiplied.
QImage converted(const QImage &decoded, bool grey, bool composed)
{
    // Grey goes first, so that the alpha test below looks at the colour image and not at the grey
    // one.
    const QImage colour =
        grey ? FileUtils::sharedUtils().convertGraycolorModelToRgb(decoded) : decoded;
    if (!composed)
        return colour;
    return colour.convertToFormat(colour.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

// Composed rows pass by construction, as converted() ends in one of two of these formats. The test
// matters for rows kept as decoded: RGBA64, say, has 8 bytes a pixel and would not fit the
// caller's buffers.
bool fourBytes(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

bool PhotoRowDecoder::takes(const ImageSource &source, bool composed)
{
    if (source.format() == RasterFormat::JPEG)
        return JpegRowDecoder::takes(source.decoderBytes());
    // These tests cost little and come before a decoder is started. start() repeats them because
    // it can be called without takes().
    if ((source.format() != RasterFormat::PNG && source.format() != RasterFormat::TIFF) ||
        !source.decodesCompletely() || source.implausibility())
        return false;
    PhotoRowDecoder decoder;
    return decoder.start(source, composed);
}

PhotoRowDecoder::Rows PhotoRowDecoder::rowsFor(const ImageSource &source, bool masked,
                                               bool opaqueOutput)
{
    if (masked)
        return takes(source, true) ? Rows::Composed : Rows::Whole;
    if (takes(source, false))
        return Rows::AsDecoded;
    // Reached when the rows cannot be handed over as decoded. A PNG that decodes to something
    // other than four bytes a pixel can still be composed into RGB32, which is enough for an
    // opaque 8-bit output.
    if (!opaqueOutput ||
        (source.format() != RasterFormat::PNG && source.format() != RasterFormat::TIFF) ||
        !source.decodesCompletely() || source.implausibility())
        return Rows::Whole;
    PhotoRowDecoder decoder;
    // hasAlpha() means something only after start() succeeded: until then the row format is its
    // RGB32 default, which reads as opaque.
    return decoder.start(source, true) && !decoder.hasAlpha() ? Rows::Composed : Rows::Whole;
}

bool PhotoRowDecoder::start(const ImageSource &source, bool composed)
{
    m_composed = composed;
    // A JPEG leaves m_kind and m_rowFormat at their defaults, Jpeg and RGB32. On failure m_error
    // stays empty, so errorString() passes on the JPEG decoder's own message.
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
    // Kept as a member because translucent() starts a second decoder from the same bytes.
    m_bytes = source.decoderBytes().toByteArray();
    if (source.format() == RasterFormat::TIFF) {
        m_kind = Kind::Tiff;
        // The decoder's size must equal the one the source states, since callers may have sized
        // their buffers by either. TIFF rows are RGB32 whatever `composed` says.
        if (!m_tiffRows.start(m_bytes) || m_tiffRows.size() != source.storedSize()) {
            m_error = QStringLiteral("TIFF rows: not an 8-bit grey or colour picture");
            return false;
        }
        m_size = m_tiffRows.size();
        return true;
    }
    m_kind = Kind::Png;
    if (!m_png.start(m_bytes)) {
        m_error = QStringLiteral("PNG rows: %1").arg(m_png.errorString());
        return false;
    }
    if (m_png.size() != source.storedSize()) {
        m_error = QStringLiteral("PNG rows: the picture is not of the size its header states");
        return false;
    }
    m_size = m_png.size();
    m_grey = greyModel(source);
    // The format is found by running the real conversion on the decoder's form, so it cannot
    // differ from what readRows() produces later.
    m_rowFormat = converted(m_png.form(), m_grey, composed).format();
    if (!fourBytes(m_rowFormat)) {
        m_error = QStringLiteral("PNG rows: the picture is written as it is decoded, whole");
        return false;
    }
    return true;
}

const QByteArray &PhotoRowDecoder::iccProfile() const
{
    static const QByteArray none;
    return m_kind == Kind::Jpeg ? m_jpeg.iccProfile() : none;
}

QColorSpace PhotoRowDecoder::colorSpace() const
{
    // A PNG's colour space travels with its form, as iccProfile() is empty for it. A TIFF gets an
    // invalid QColorSpace.
    if (m_kind == Kind::Png)
        return m_png.form().colorSpace();
    const QByteArray &icc = iccProfile();
    return icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(icc);
}

bool PhotoRowDecoder::translucent() const
{
    // JPEG and TIFF rows are RGB32, so they end here without decoding.
    if (!hasAlpha())
        return false;
    // A separate decoder reads the picture, leaving m_png at the row readRows() has reached. If it
    // cannot start, the answer is true, the one that does not promise opacity.
    PngRowDecoder first;
    if (!first.start(m_bytes))
        return true;
    const QImage &form = first.form();
    const qsizetype rowBytes = (qsizetype(m_size.width()) * form.depth() + 7) / 8;
    std::vector<uchar> row(size_t(rowBytes) + 8);
    for (int y = 0; y < m_size.height(); ++y) {
        uchar *into = row.data();
        first.readRows(&into, 1);
        QImage decoded(row.data(), m_size.width(), 1, rowBytes, form.format());
        decoded.setColorTable(form.colorTable());
        // Composed form is asked for whatever start() was given, so alpha is the fourth byte of
        // each pixel in the loop below.
        const QImage composed = converted(decoded, m_grey, true);
        const uchar *pixel = composed.constScanLine(0);
        for (int x = 0; x < m_size.width(); ++x)
            if (pixel[4 * x + 3] != 0xFF)
                return true;
    }
    return false;
}

bool PhotoRowDecoder::readRows(uchar *const *rows, int count)
{
    if (m_kind == Kind::Jpeg)
        return m_jpeg.readRows(rows, count);
    // A batch that runs past the last row is refused whole, before anything is decoded.
    if (count < 0 || m_row + count > m_size.height()) {
        m_error = QStringLiteral("rows beyond the picture");
        return false;
    }
    const int width = m_size.width();
    if (m_kind == Kind::Png) {
        // Decoded in the form the whole reading has, then converted by the same calls.
        const QImage &form = m_png.form();
        // Bits are rounded up to bytes, then bytes to a multiple of 4: 5 pixels of 24 bits take 15
        // bytes and get a stride of 16.
        const qsizetype rowBytes = (qsizetype(width) * form.depth() + 7) / 8;
        // Qt's rows start at 32-bit boundaries.
        const qsizetype stride = (rowBytes + 3) & ~qsizetype(3);
        m_scratch.resize(size_t(stride) * size_t(std::max(count, 1)));
        std::vector<uchar *> into(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            into[size_t(i)] = m_scratch.data() + size_t(i) * size_t(stride);
        if (!m_png.readRows(into.data(), count)) {
            m_error = QStringLiteral("PNG rows: %1").arg(m_png.errorString());
            return false;
        }
        // This image only wraps m_scratch without copying, so the buffer must not be resized until
        // the conversion is done.
        QImage decoded(m_scratch.data(), width, count, stride, form.format());
        decoded.setColorTable(form.colorTable());
        const QImage made = converted(decoded, m_grey, m_composed);
        // A null result is treated as lack of memory and thrown, which keeps it apart from the
        // false of a damaged picture.
        if (made.isNull())
            throw std::bad_alloc();
        for (int i = 0; i < count; ++i)
            std::memcpy(rows[i], made.constScanLine(i), size_t(width) * 4);
        m_row += count;
        return true;
    }
    // TIFF samples come as red, green, blue and leave as blue, green, red, 0xFF: 10, 20, 30
    // becomes 30, 20, 10, 255. A grey 10 fills all three colours. If a row fails midway, those
    // before it are already written and counted in m_row.
    for (int i = 0; i < count; ++i) {
        const uchar *in = m_tiffRows.next();
        if (!in) {
            m_error = m_tiffRows.errorString();
            return false;
        }
        const bool grey = m_tiffRows.channels() == 1;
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

qint64 PhotoRowDecoder::heldBytes() const
{
    switch (m_kind) {
    case Kind::Png:
        // The joined file is added because it stays in memory as long as the decoder does.
        return m_png.heldBytes() + qint64(m_bytes.size());
    case Kind::Tiff:
        return m_tiffRows.heldBytes() + qint64(m_bytes.size());
    case Kind::Jpeg:
        break;
    }
    return 0;
}

QString PhotoRowDecoder::damageWarning(const QString &displayName) const
{
    switch (m_kind) {
    case Kind::Jpeg:
        return m_jpeg.damageWarning(displayName);
    case Kind::Png:
        return m_png.damageWarning(displayName);
    case Kind::Tiff:
        break;
    }
    return {};
}
