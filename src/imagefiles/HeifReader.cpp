/*
 * Reads HEIF pictures through libheif: probe() gathers size, pixel format, memory estimate,
 * metadata and colour profile without decoding, and decode() makes the pixels. Each parses the
 * bytes afresh through open(), so neither depends on the other having run. Both choose between 8
 * and 16 bits a sample through bitsOf(). The library's handles sit in unique pointers, so the
 * early returns free them. Failure is an empty result with the reason in *problem, which must not
 * be null.
 */
#include "imagefiles/HeifReader.h"

#include "imagefiles/ColourTransform.h"

#include <QtEndian>
#include <algorithm>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace HeifReader {

namespace {

struct ContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};

// The largest width or height libheif is let allocate; the memory budget decides below that.
constexpr int kMaxSide = 65535;
// What a decoder may code beyond a picture's side (a coding tree block, and one more).
constexpr int kCodingBlockMargin = 128;

// The handle is declared after the context, so it is released first. The context reads the
// caller's bytes in place, so they must outlive this object.
struct Opened
{
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleFree> primary;
};

std::optional<Opened> open(const QByteArray &bytes, QString *problem)
{
    Opened opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        *problem = QStringLiteral("not enough memory");
        return std::nullopt;
    }
    // Set before the bytes are read, so that the limit already holds while the file is parsed.
    heif_context_set_maximum_image_size_limit(opened.context.get(), kMaxSide);
    heif_error error = heif_context_read_from_memory_without_copy(
        opened.context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    heif_image_handle *handle = nullptr;
    // The second call runs only if the first succeeded, and the check below covers both. `handle`
    // is taken into the unique pointer only after that.
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(opened.context.get(), &handle);
    if (error.code != heif_error_Ok) {
        *problem = QString::fromUtf8(error.message);
        return std::nullopt;
    }
    opened.primary.reset(handle);
    return opened;
}

// Returns the first block of `type` that can be read, or an empty array. A null contentType
// accepts any; XMP needs one because it shares the type "mime" with other data. A block that fails
// to read is passed over for the next.
QByteArray metadataBlock(heif_image_handle *handle, const char *type, const char *contentType)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    // A negative count would turn into a huge size, so it is taken as none.
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (contentType &&
            qstrcmp(heif_image_handle_get_metadata_content_type(handle, id), contentType) != 0)
            continue;
        QByteArray data(qsizetype(heif_image_handle_get_metadata_size(handle, id)),
                        Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, id, data.data()).code == heif_error_Ok)
            return data;
    }
    return {};
}

// Depths such as 10 or 12 bits are held in 16. An undefined depth, which libheif gives as -1,
// counts as 8.
int bitsOf(heif_image_handle *handle)
{
    return heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 16 : 8;
}

} // namespace

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem)
{
    std::optional<Opened> opened = open(bytes, problem);
    if (!opened)
        return std::nullopt;
    heif_image_handle *handle = opened->primary.get();
    PhotoCodecs::Header header;
    header.size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const int channels = heif_image_handle_has_alpha_channel(handle) ? 4 : 3;
    header.format = PhotoCodecs::imageFormatFor(channels, bitsOf(handle));
    // The decoder's YCbCr planes, their 4:4:4 and RGB forms while libheif converts them (with a
    // plane's margin), then its interleaved rows beside our copy: measured 9 bytes a pixel at
    // 8 bits and 24 at 10.
    const double sample = bitsOf(handle) > 8 ? 2 : 1;
    const double ours = QImage::toPixelFormat(header.format).bitsPerPixel() / 8.0;
    // Without alpha the decoder's part is 8.5 bytes a pixel at 8 bits and 17 above, and our copy
    // comes on top. Multiplying as doubles keeps large sides from overflowing an int.
    header.decodingBytes =
        PhotoCodecs::countedBytes(double(header.size.width()) * header.size.height() *
                                  ((1.5 + 3 + 1 + channels) * sample + ours));

    // The block starts with the offset of the TIFF header within it.
    const QByteArray exif = metadataBlock(handle, "Exif", nullptr);
    if (exif.size() >= 4) {
        // An offset of 6 puts the TIFF header at byte 10, after the four bytes of the offset
        // itself. It is compared with what is left of the block, not added to first, so a huge
        // value cannot wrap round. A bad offset costs only the EXIF, not the picture.
        const quint32 skip = qFromBigEndian<quint32>(exif.constData());
        if (skip <= quint32(exif.size() - 4))
            header.exif = exif.mid(4 + qsizetype(skip));
        else
            header.warnings << QStringLiteral("EXIF left out: its offset runs past its end");
    }
    header.xmp = metadataBlock(handle, "mime", "application/rdf+xml");

    // An embedded ICC profile is taken as it is; an nclx description, which holds only code
    // numbers and chromaticities, is turned into one. With neither, header.icc is left unset.
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_rICC:
    case heif_color_profile_type_prof: {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)),
                       Qt::Uninitialized);
        // The buffer is uninitialised until this call fills it, so it is kept only on success.
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            header.icc = icc;
        break;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
            const ColourTransform::Primaries primaries{
                {nclx->color_primary_red_x, nclx->color_primary_red_y},
                {nclx->color_primary_green_x, nclx->color_primary_green_y},
                {nclx->color_primary_blue_x, nclx->color_primary_blue_y},
                {nclx->color_primary_white_x, nclx->color_primary_white_y}};
            header.icc = ColourTransform::profileFor(int(nclx->color_primaries), primaries,
                                                     int(nclx->transfer_characteristics));
        }
        // The description is handed out also with an error (values it does not know), and is
        // then ours to free as well.
        if (nclx)
            heif_nclx_color_profile_free(nclx);
        break;
    }
    default:
        break;
    }
    return header;
}

// Decodes the primary image to interleaved RGB or RGBA and gives it out only if its size is the
// one the file states.
QImage decode(const QByteArray &bytes, QString *problem)
{
    std::optional<Opened> opened = open(bytes, problem);
    if (!opened)
        return {};
    heif_image_handle *handle = opened->primary.get();
    // Pixels are allocated only up to about the sides the file states (and was admitted by):
    // a bitstream that decodes larger is refused before its planes are made. The margin is a
    // coding block's, which the decoder may fill beyond the picture before cropping it.
    heif_context_set_maximum_image_size_limit(
        opened->context.get(),
        std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)) +
            kCodingBlockMargin);
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const int bits = bitsOf(handle);
    // Above 8 bits each sample takes two bytes, low byte first; an alpha channel is asked for only
    // when the file has one.
    const heif_chroma chroma =
        bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *decoded = nullptr;
    const heif_error error =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr);
    // Taken over before the error is looked at, so an image handed out along with an error is
    // freed too.
    const std::unique_ptr<heif_image, ImageFree> image(decoded);
    if (error.code != heif_error_Ok) {
        *problem = QString::fromUtf8(error.message);
        return {};
    }
    // Bytes from one row to the next, which may be more than the pixels of a row take.
    int stride = 0;
    const uint8_t *rows =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const QSize size(heif_image_get_primary_width(image.get()),
                     heif_image_get_primary_height(image.get()));
    const QSize stated(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    // The memory estimate was made from the stated size, and the margin above lets a slightly
    // larger picture through, so the two are compared exactly here.
    if (size != stated) {
        *problem = QStringLiteral("it decodes to %1 x %2 pixels, not the %3 x %4 it states")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(stated.width())
                       .arg(stated.height());
        return {};
    }
    if (!rows) {
        *problem = QStringLiteral("its primary image has no pixels");
        return {};
    }
    // The samples sit in 16-bit words but may use fewer bits, such as 10; the range gives the
    // depth in use, which is needed to read their values.
    const int sampleBits =
        bits > 8 ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    // `rows` points into the decoded image, which is freed when this function returns.
    QImage result = PhotoCodecs::imageFromRows(rows, stride, size, alpha ? 4 : 3, sampleBits);
    if (result.isNull())
        *problem = QStringLiteral("not enough memory");
    return result;
}

} // namespace HeifReader
