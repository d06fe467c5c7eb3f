/*
 * Compresses QImage rows into a JPEG held in memory through libjpeg. The order is start, then
 * writeRows from the top down, then finish; encode runs that sequence for one whole image. State
 * owns the compressor, the error and destination managers that the library points to, and the
 * output array, so it must stay at one address while encoding. A library error jumps back into the
 * function that made the call, which records it in State, and later calls then refuse to go on.
 */
#include "imagefiles/JpegEncoder.h"

#include "imagefiles/PixelRowSource.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <optional>
#include <vector>

namespace JpegEncoder {

namespace {

constexpr int rowsPerWrite = 16;

struct ErrorManager
{
    // Must stay the first member: libjpeg knows only this part, and exitWithError casts its
    // address back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the error details are still in info.
void exitWithError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// The library's default handler would print to stderr.
void ignoreMessage(j_common_ptr) {}

// Compressed bytes go straight into a growing byte array.
struct Destination
{
    jpeg_destination_mgr base;
    QByteArray *out;
    qsizetype used;
};

constexpr qsizetype destinationStep = 1 << 20;

void startDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    // Takes the whole capacity reserved in start, so that growth begins only after that estimate
    // is used up.
    d->out->resize(std::max<qsizetype>(d->out->capacity(), destinationStep));
    d->used = 0;
    d->base.next_output_byte = reinterpret_cast<JOCTET *>(d->out->data());
    d->base.free_in_buffer = size_t(d->out->size());
}

boolean growDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    // Called when the whole buffer is full.
    const qsizetype used = d->out->size();
    // Grows by half, but by at least 1 MiB: 1 MiB becomes 2 MiB, and 4 MiB becomes 6 MiB. The
    // resize may move the data, so the write pointer is taken anew from data() afterwards.
    d->out->resize(used + std::max(destinationStep, used / 2));
    d->used = used;
    d->base.next_output_byte = reinterpret_cast<JOCTET *>(d->out->data() + used);
    d->base.free_in_buffer = size_t(d->out->size() - used);
    return TRUE;
}

void endDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    // free_in_buffer is the unwritten tail of the array; cutting it leaves exactly the JPEG.
    d->out->resize(d->out->size() - qsizetype(d->base.free_in_buffer));
}

bool storedAs32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

int quality100(float quality)
{
    // Catches infinities as well as NaN, so positive infinity gives 90, not 100.
    if (!std::isfinite(quality))
        return 90;
    return static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
}

bool keepsFullChroma(float quality)
{
    // Compares the rounded value, so 0.896 becomes 90 and keeps full chroma, while 0.894 becomes
    // 89 and does not.
    return quality100(quality) >= 90;
}

struct StreamEncoder::State
{
    jpeg_compress_struct info;
    ErrorManager errors;
    Destination destination;
    QByteArray out;
    std::vector<uchar> rows;
    bool created = false;
    bool failed = false;
    QString error;

    // Before jpeg_create_compress has succeeded, info is uninitialised and must not be destroyed.
    ~State()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }

    void fail()
    {
        failed = true;
        error = QStringLiteral("JPEG encoder: %1").arg(QString::fromLocal8Bit(errors.message));
    }
};

StreamEncoder::StreamEncoder() : m_state(std::make_unique<State>()) {}

StreamEncoder::~StreamEncoder() = default;

// Each call that enters the library sets its own return point: the library leaves through
// longjmp on error, so these functions hold nothing that needs a destructor.
bool StreamEncoder::start(QSize size, float quality, const QList<Marker> &markers,
                          const QByteArray &iccProfile, QSize dotsPerMeter)
{
    State &st = *m_state;
    // One encoder makes one JPEG; a second start also marks the one in progress as failed.
    if (st.created || size.isEmpty()) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: nothing to start");
        return false;
    }
    st.info.err = jpeg_std_error(&st.errors.base);
    st.errors.base.error_exit = exitWithError;
    st.errors.base.output_message = ignoreMessage;
    if (setjmp(st.errors.jump)) {
        st.fail();
        return false;
    }
    jpeg_create_compress(&st.info);
    st.created = true;
    // A first guess of half a byte per pixel plus 64 KiB, capped at 1 GiB: 4000 x 3000 pixels
    // reserve 6,065,536 bytes. growDestination covers anything beyond it.
    st.out.reserve(qsizetype(
        std::min<qint64>(qint64(size.width()) * size.height() / 2 + 65536, qint64(1) << 30)));
    st.destination.base.init_destination = startDestination;
    st.destination.base.empty_output_buffer = growDestination;
    st.destination.base.term_destination = endDestination;
    st.destination.out = &st.out;
    st.destination.used = 0;
    st.info.dest = &st.destination.base;

    st.info.image_width = JDIMENSION(size.width());
    st.info.image_height = JDIMENSION(size.height());
    // Four bytes per pixel with the fourth ignored, which lets 32-bit scan lines go in
    // unconverted. The input colour space must be set before jpeg_set_defaults, which derives the
    // JPEG's own colour space from it.
    st.info.input_components = 4;
    st.info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&st.info);
    jpeg_set_quality(&st.info, quality100(quality), TRUE);
    const bool fullChroma = keepsFullChroma(quality);
    // Sampling factors are relative: 2 x 2 for the first component against 1 x 1 for the others
    // stores one chroma sample per 2 x 2 pixels. Equal factors store chroma for each pixel.
    for (int c = 0; c < st.info.num_components; ++c) {
        const int factor = (c == 0 && !fullChroma) ? 2 : 1;
        st.info.comp_info[c].h_samp_factor = factor;
        st.info.comp_info[c].v_samp_factor = factor;
    }
    // Converts dots per metre to dots per inch: 11811 x 0.0254 = 299.9994, stored as 300. Unless
    // both values are positive, the library's default density stays.
    if (dotsPerMeter.width() > 0 && dotsPerMeter.height() > 0) {
        st.info.density_unit = 1; // dots per inch
        st.info.X_density = UINT16(std::lround(dotsPerMeter.width() * 0.0254));
        st.info.Y_density = UINT16(std::lround(dotsPerMeter.height() * 0.0254));
    }
    // This puts out the start of the file. Markers and the profile are accepted only after it and
    // before the first row.
    jpeg_start_compress(&st.info, TRUE);
    for (const Marker &marker : markers)
        jpeg_write_marker(&st.info, marker.code,
                          reinterpret_cast<const JOCTET *>(marker.data.constData()),
                          unsigned(marker.data.size()));
    if (!iccProfile.isEmpty())
        jpeg_write_icc_profile(&st.info, reinterpret_cast<const JOCTET *>(iccProfile.constData()),
                               unsigned(iccProfile.size()));
    return true;
}

bool StreamEncoder::writeRows(const QImage &band)
{
    State &st = *m_state;
    if (!st.created || st.failed)
        return false;
    // Past the last row jpeg_write_scanlines takes nothing, so the loop in writeRowsFrom would not
    // advance; such bands are refused here. A null band fails the width test.
    if (band.width() != int(st.info.image_width) ||
        st.info.next_scanline + JDIMENSION(band.height()) > st.info.image_height) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: rows beyond the picture");
        return false;
    }
    // 32-bit pixels are B, G, R, X bytes in memory on little-endian machines.
    const bool direct = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && storedAs32Bit(band.format());
    // The converter and the row buffer are made here, outside writeRowsFrom, because a longjmp
    // back into that function would skip destructors of objects created after its setjmp.
    std::optional<PixelRowSource> source;
    if (!direct) {
        source.emplace(band);
        st.rows.resize(size_t(band.width()) * 4 * rowsPerWrite);
    }
    const PixelRowSource *rows = source ? &*source : nullptr;
    return writeRowsFrom(band, rows);
}

bool StreamEncoder::writeRowsFrom(const QImage &band, const PixelRowSource *source)
{
    State &st = *m_state;
    if (setjmp(st.errors.jump)) {
        st.fail();
        return false;
    }
    JSAMPROW pointers[rowsPerWrite];
    const size_t rowBytes = size_t(band.width()) * 4;
    for (int y = 0; y < band.height();) {
        const int count = std::min(rowsPerWrite, band.height() - y);
        for (int i = 0; i < count; ++i) {
            if (!source) {
                // The library's row type is not const, but compression only reads from it.
                pointers[i] = const_cast<JSAMPROW>(band.constScanLine(y + i));
            } else {
                pointers[i] = st.rows.data() + size_t(i) * rowBytes;
                source->readRow(y + i, PixelRowSource::Layout::BGRX8, pointers[i]);
            }
        }
        // Advances by the rows actually taken; any left over are offered again in the next round.
        y += int(jpeg_write_scanlines(&st.info, pointers, JDIMENSION(count)));
    }
    return true;
}

QByteArray StreamEncoder::finish()
{
    State &st = *m_state;
    if (!st.created || st.failed)
        return {};
    if (setjmp(st.errors.jump)) {
        st.fail();
        return {};
    }
    // Raises an error when fewer rows than image_height were written, which lands in the branch
    // above and gives an empty result. On success endDestination has already trimmed the array.
    jpeg_finish_compress(&st.info);
    return std::move(st.out);
}

QString StreamEncoder::errorString() const
{
    return m_state->error;
}

QByteArray encode(const QImage &image, float quality, const QList<Marker> &markers,
                  QString *errorString)
{
    if (image.isNull()) {
        if (errorString)
            *errorString = QStringLiteral("No image to write");
        return {};
    }
    StreamEncoder encoder;
    QByteArray out;
    // The first step that fails ends the chain, so out stays empty and the encoder's error text is
    // that step's.
    if (encoder.start(image.size(), quality, markers,
                      image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray(),
                      QSize(image.dotsPerMeterX(), image.dotsPerMeterY())) &&
        encoder.writeRows(image))
        out = encoder.finish();
    if (out.isEmpty() && errorString)
        *errorString = encoder.errorString();
    return out;
}

} // namespace JpegEncoder
