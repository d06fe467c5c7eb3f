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
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void exitWithError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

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
    d->out->resize(used + std::max(destinationStep, used / 2));
    d->used = used;
    d->base.next_output_byte = reinterpret_cast<JOCTET *>(d->out->data() + used);
    d->base.free_in_buffer = size_t(d->out->size() - used);
    return TRUE;
}

void endDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    d->out->resize(d->out->size() - qsizetype(d->base.free_in_buffer));
}

bool storedAs32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

struct Job
{
    const QImage *image;
    const PixelRowSource *source; // for layouts other than 32-bit
    int quality;
    bool fullChroma;
    const QList<Marker> *markers;
    QByteArray icc;
    QByteArray *out;
    std::vector<uchar> *rows;
};

// Kept apart from anything with a destructor: the library leaves through longjmp on error.
bool compress(const Job &job, char *message)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    Destination destination;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.base.init_destination = startDestination;
    destination.base.empty_output_buffer = growDestination;
    destination.base.term_destination = endDestination;
    destination.out = job.out;
    destination.used = 0;
    info.dest = &destination.base;

    const QImage &image = *job.image;
    const bool direct = job.source == nullptr;
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = direct ? 4 : 3;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.in_color_space = direct ? JCS_EXT_BGRX : JCS_RGB;
#else
    info.in_color_space = direct ? JCS_EXT_XRGB : JCS_RGB;
#endif
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job.quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        const int factor = (c == 0 && !job.fullChroma) ? 2 : 1;
        info.comp_info[c].h_samp_factor = factor;
        info.comp_info[c].v_samp_factor = factor;
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        info.density_unit = 1; // dots per inch
        info.X_density = UINT16(std::lround(image.dotsPerMeterX() * 0.0254));
        info.Y_density = UINT16(std::lround(image.dotsPerMeterY() * 0.0254));
    }
    jpeg_start_compress(&info, TRUE);
    for (const Marker &marker : *job.markers)
        jpeg_write_marker(&info, marker.code, reinterpret_cast<const JOCTET *>(marker.data.data()),
                          unsigned(marker.data.size()));
    if (!job.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(job.icc.constData()),
                               unsigned(job.icc.size()));

    JSAMPROW pointers[rowsPerWrite];
    const size_t rowBytes = size_t(image.width()) * 3;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        const int count = std::min(rowsPerWrite, image.height() - y);
        for (int i = 0; i < count; ++i) {
            if (direct) {
                pointers[i] = const_cast<JSAMPROW>(image.constScanLine(y + i));
            } else {
                pointers[i] = job.rows->data() + size_t(i) * rowBytes;
                job.source->readRow(y + i, PixelRowSource::Layout::RGB8, pointers[i]);
            }
        }
        jpeg_write_scanlines(&info, pointers, JDIMENSION(count));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

int quality100(float quality)
{
    if (!std::isfinite(quality))
        return 90;
    return static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100.0f));
}

bool keepsFullChroma(float quality)
{
    return quality100(quality) >= 90;
}

QByteArray encode(const QImage &image, float quality, const QList<Marker> &markers,
                  QString *errorString)
{
    if (image.isNull()) {
        if (errorString)
            *errorString = QStringLiteral("No image to write");
        return {};
    }
    const bool direct = storedAs32Bit(image.format());
    std::optional<PixelRowSource> source;
    std::vector<uchar> rows;
    if (!direct) {
        source.emplace(image);
        rows.resize(size_t(image.width()) * 3 * rowsPerWrite);
    }
    QByteArray out;
    out.reserve(qsizetype(
        std::min<qint64>(qint64(image.width()) * image.height() / 2 + 65536, qint64(1) << 30)));
    Job job{&image,
            source ? &*source : nullptr,
            quality100(quality),
            keepsFullChroma(quality),
            &markers,
            image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray(),
            &out,
            &rows};
    char message[JMSG_LENGTH_MAX] = {};
    if (!compress(job, message)) {
        if (errorString)
            *errorString = QStringLiteral("JPEG encoder: %1").arg(QString::fromLocal8Bit(message));
        return {};
    }
    return out;
}

} // namespace JpegEncoder
