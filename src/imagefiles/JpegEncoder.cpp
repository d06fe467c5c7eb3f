#include "imagefiles/JpegEncoder.h"

#include "imagefiles/IccRebuild.h"
#include "imagefiles/PixelAspect.h"
#include "imagefiles/PixelRowSource.h"

#include <QColorSpace>
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// The coefficient and entropy stages, which a prepared band's writing joins in the middle.
#define JPEG_INTERNALS
#include <jpeglib.h>
#include <new>
#include <optional>
#include <vector>

namespace JpegEncoder {

namespace {

constexpr int rowsPerWrite = 16;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0; // the library's message number
};

void exitWithError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    errors->code = info->err->msg_code;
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

static_assert(sizeof(JCOEF) == sizeof(short), "prepared bands hold JCOEF blocks as shorts");

// One setting for the writer and every band prepared for it, so that their blocks agree.
void configure(jpeg_compress_struct &info, QSize size, float quality)
{
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality100(quality), TRUE);
    const bool fullChroma = keepsFullChroma(quality);
    for (int c = 0; c < info.num_components; ++c) {
        const int factor = (c == 0 && !fullChroma) ? 2 : 1;
        info.comp_info[c].h_samp_factor = factor;
        info.comp_info[c].v_samp_factor = factor;
    }
}

// Hands the band's rows to the library, `rowBuffer` holding converted rows of a layout it
// does not read in place.
void feedRows(jpeg_compress_struct &info, const QImage &band, const PixelRowSource *source,
              std::vector<uchar> &rowBuffer)
{
    JSAMPROW pointers[rowsPerWrite];
    const size_t rowBytes = size_t(band.width()) * 4;
    for (int y = 0; y < band.height();) {
        const int count = std::min(rowsPerWrite, band.height() - y);
        for (int i = 0; i < count; ++i) {
            if (!source) {
                pointers[i] = const_cast<JSAMPROW>(band.constScanLine(y + i));
            } else {
                pointers[i] = rowBuffer.data() + size_t(i) * rowBytes;
                source->readRow(y + i, PixelRowSource::Layout::BGRX8, pointers[i]);
            }
        }
        y += int(jpeg_write_scanlines(&info, pointers, JDIMENSION(count)));
    }
}

// Where a band's blocks go as its compression hands them to the entropy coder.
struct Capture
{
    short *next = nullptr;
    short *end = nullptr;
};

boolean captureBlocks(j_compress_ptr info, JBLOCKROW *mcu)
{
    auto *capture = static_cast<Capture *>(info->client_data);
    for (int b = 0; b < info->blocks_in_MCU; ++b) {
        if (capture->end - capture->next < DCTSIZE2)
            return TRUE; // counted out beforehand; prepare() finds the shortfall
        std::memcpy(capture->next, mcu[b][0], sizeof(JBLOCK));
        capture->next += DCTSIZE2;
    }
    return TRUE;
}

// The writer's coefficient stage for prepared bands: the next row of MCUs, as captured, to
// the entropy coder.
struct Replay
{
    const short *next = nullptr;
};

boolean replayBlocks(j_compress_ptr info, JSAMPIMAGE)
{
    auto *replay = static_cast<Replay *>(info->client_data);
    JBLOCKROW mcu[C_MAX_BLOCKS_IN_MCU];
    for (JDIMENSION m = 0; m < info->MCUs_per_row; ++m) {
        for (int b = 0; b < info->blocks_in_MCU; ++b) {
            mcu[b] = reinterpret_cast<JBLOCKROW>(const_cast<short *>(replay->next));
            replay->next += DCTSIZE2;
        }
        if (!(*info->entropy->encode_mcu)(info, mcu))
            return FALSE;
    }
    return TRUE;
}

// The bytes a band's own compression writes (headers, nothing of the picture) go nowhere.
struct Sink
{
    jpeg_destination_mgr base;
    std::array<JOCTET, 4096> bytes;
};

void startSink(j_compress_ptr info)
{
    auto *sink = reinterpret_cast<Sink *>(info->dest);
    sink->base.next_output_byte = sink->bytes.data();
    sink->base.free_in_buffer = sink->bytes.size();
}

boolean emptySink(j_compress_ptr info)
{
    startSink(info);
    return TRUE;
}

void endSink(j_compress_ptr) {}

// Blocks of a band of `rows` rows, `width` wide, at the sampling of `quality`.
size_t blocksOf(int width, int rows, float quality)
{
    const int mcu = keepsFullChroma(quality) ? 8 : 16;
    const size_t perMcu = keepsFullChroma(quality) ? 3 : 6;
    return size_t((width + mcu - 1) / mcu) * size_t((rows + mcu - 1) / mcu) * perMcu;
}

// One band's compression up to the entropy coder. Holds nothing that needs a destructor
// across the library's longjmp.
struct Preparation
{
    jpeg_compress_struct info;
    ErrorManager errors;
    Sink sink;
    Capture capture;
    bool created = false;
};

bool prepareRows(Preparation &p, const QImage &band, const PixelRowSource *source,
                 std::vector<uchar> &rowBuffer, QSize size, float quality)
{
    p.info.err = jpeg_std_error(&p.errors.base);
    p.errors.base.error_exit = exitWithError;
    p.errors.base.output_message = ignoreMessage;
    if (setjmp(p.errors.jump)) {
        if (p.created)
            jpeg_destroy_compress(&p.info);
        p.created = false;
        return false;
    }
    jpeg_create_compress(&p.info);
    p.created = true;
    p.sink.base.init_destination = startSink;
    p.sink.base.empty_output_buffer = emptySink;
    p.sink.base.term_destination = endSink;
    p.info.dest = &p.sink.base;
    configure(p.info, QSize(size.width(), band.height()), quality);
    jpeg_start_compress(&p.info, TRUE);
    p.info.client_data = &p.capture;
    p.info.entropy->encode_mcu = captureBlocks;
    feedRows(p.info, band, source, rowBuffer);
    jpeg_finish_compress(&p.info);
    jpeg_destroy_compress(&p.info);
    p.created = false;
    return true;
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
    QByteArray profile; // rebuilt before the library is entered
    std::vector<uchar> rows;
    QSize size;
    float quality = 0.9f;
    bool preparedBands = false;
    Replay replay;
    bool created = false;
    bool failed = false;
    QString error;
    bool outOfMemory = false;

    // Before jpeg_create_compress has succeeded, info is uninitialised and must not be destroyed.
    ~State()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }

    void fail()
    {
        failed = true;
        outOfMemory = errors.code == JERR_OUT_OF_MEMORY;
        error = QStringLiteral("JPEG encoder: %1").arg(QString::fromLocal8Bit(errors.message));
    }
};

StreamEncoder::StreamEncoder() : m_state(std::make_unique<State>()) {}

StreamEncoder::~StreamEncoder() = default;

// Each call that enters the library sets its own return point: the library leaves through
// longjmp on error, so these functions hold nothing that needs a destructor.
bool StreamEncoder::start(QSize size, float quality, const QList<Marker> &markers,
                          const QByteArray &iccProfile, QSize dotsPerMeter, bool preparedBands)
{
    State &st = *m_state;
    if (st.created || size.isEmpty()) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: nothing to start");
        return false;
    }
    st.profile = iccProfile.isEmpty() ? QByteArray() : IccRebuild::rebuild(iccProfile).profile;
    st.info.err = jpeg_std_error(&st.errors.base);
    st.errors.base.error_exit = exitWithError;
    st.errors.base.output_message = ignoreMessage;
    if (setjmp(st.errors.jump)) {
        st.fail();
        return false;
    }
    jpeg_create_compress(&st.info);
    st.created = true;
    st.out.reserve(qsizetype(
        std::min<qint64>(qint64(size.width()) * size.height() / 2 + 65536, qint64(1) << 30)));
    st.destination.base.init_destination = startDestination;
    st.destination.base.empty_output_buffer = growDestination;
    st.destination.base.term_destination = endDestination;
    st.destination.out = &st.out;
    st.destination.used = 0;
    st.info.dest = &st.destination.base;

    st.size = size;
    st.quality = quality;
    st.preparedBands = preparedBands;
    configure(st.info, size, quality);
    // Prepared bands come as coefficients: no colour conversion or subsampling here.
    st.info.raw_data_in = preparedBands ? TRUE : FALSE;
    if (dotsPerMeter.width() > 0 && dotsPerMeter.height() > 0) {
        st.info.density_unit = 1; // dots per inch
        st.info.X_density = UINT16(std::lround(dotsPerMeter.width() * 0.0254));
        st.info.Y_density = UINT16(std::lround(dotsPerMeter.height() * 0.0254));
    } else if (const auto aspect = PixelAspect::unitless(dotsPerMeter)) {
        const QPoint held = *PixelAspect::reduced(aspect->width(), aspect->height());
        st.info.density_unit = 0;
        st.info.X_density = UINT16(held.x());
        st.info.Y_density = UINT16(held.y());
    }
    jpeg_start_compress(&st.info, TRUE);
    for (const Marker &marker : markers)
        jpeg_write_marker(&st.info, marker.code,
                          reinterpret_cast<const JOCTET *>(marker.data.constData()),
                          unsigned(marker.data.size()));
    if (!st.profile.isEmpty())
        jpeg_write_icc_profile(&st.info, reinterpret_cast<const JOCTET *>(st.profile.constData()),
                               unsigned(st.profile.size()));
    if (preparedBands) {
        st.info.coef->compress_data = replayBlocks;
        st.info.client_data = &st.replay;
    }
    return true;
}

bool StreamEncoder::writeRows(const QImage &band)
{
    State &st = *m_state;
    if (!st.created || st.failed)
        return false;
    if (st.preparedBands) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: the rows were to come prepared");
        return false;
    }
    if (band.width() != int(st.info.image_width) ||
        st.info.next_scanline + JDIMENSION(band.height()) > st.info.image_height) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: rows beyond the picture");
        return false;
    }
    // 32-bit pixels are B, G, R, X bytes in memory on little-endian machines.
    const bool direct = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && storedAs32Bit(band.format());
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
    feedRows(st.info, band, source, st.rows);
    return true;
}

bool StreamEncoder::prepare(const QImage &band, PreparedBand &into, QString *error) const
{
    const State &st = *m_state;
    const auto fail = [error](const QString &why) {
        if (error)
            *error = QStringLiteral("JPEG encoder: %1").arg(why);
        return false;
    };
    if (!st.created || !st.preparedBands || band.isNull() || band.width() != st.size.width())
        return fail(QStringLiteral("nothing to prepare"));
    const bool direct = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && storedAs32Bit(band.format());
    std::optional<PixelRowSource> source;
    std::vector<uchar> rowBuffer;
    if (!direct) {
        source.emplace(band);
        rowBuffer.resize(size_t(band.width()) * 4 * rowsPerWrite);
    }
    into.m_coefficients.resize(blocksOf(band.width(), band.height(), st.quality) * DCTSIZE2);
    into.m_rows = band.height();
    auto preparation = std::make_unique<Preparation>();
    preparation->capture = {into.m_coefficients.data(),
                            into.m_coefficients.data() + into.m_coefficients.size()};
    if (!prepareRows(*preparation, band, source ? &*source : nullptr, rowBuffer, st.size,
                     st.quality)) {
        // As the buffers above would: the caller takes it as memory that cannot be had.
        if (preparation->errors.code == JERR_OUT_OF_MEMORY)
            throw std::bad_alloc();
        return fail(QString::fromLocal8Bit(preparation->errors.message));
    }
    if (preparation->capture.next != preparation->capture.end)
        return fail(QStringLiteral("the band's blocks do not add up"));
    return true;
}

bool StreamEncoder::writePrepared(const PreparedBand &band)
{
    State &st = *m_state;
    if (!st.created || st.failed)
        return false;
    // Whole rows of MCUs but for the picture's last band.
    const JDIMENSION lines = JDIMENSION(st.info.max_v_samp_factor * DCTSIZE);
    const JDIMENSION end = st.info.next_scanline + JDIMENSION(band.m_rows);
    if (!st.preparedBands || band.m_rows <= 0 || end > st.info.image_height ||
        (end != st.info.image_height && JDIMENSION(band.m_rows) % lines != 0) ||
        band.m_coefficients.size() !=
            blocksOf(st.size.width(), band.m_rows, st.quality) * DCTSIZE2) {
        st.failed = true;
        st.error = QStringLiteral("JPEG encoder: a prepared band does not fit");
        return false;
    }
    return writePreparedRows(band);
}

bool StreamEncoder::writePreparedRows(const PreparedBand &band)
{
    State &st = *m_state;
    if (setjmp(st.errors.jump)) {
        st.fail();
        return false;
    }
    // The rows themselves are not read: the coefficient stage takes the band's blocks.
    JSAMPROW noRows[2 * DCTSIZE] = {};
    JSAMPARRAY planes[MAX_COMPONENTS];
    for (JSAMPARRAY &plane : planes)
        plane = noRows;
    const int lines = st.info.max_v_samp_factor * DCTSIZE;
    st.replay.next = band.m_coefficients.data();
    for (int y = 0; y < band.m_rows; y += lines)
        if (jpeg_write_raw_data(&st.info, planes, JDIMENSION(lines)) == 0) {
            st.failed = true;
            st.error = QStringLiteral("JPEG encoder: a prepared band was refused");
            return false;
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

bool StreamEncoder::outOfMemory() const
{
    return m_state->outOfMemory;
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
