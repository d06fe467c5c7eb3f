/*
 * Develops a camera's raw file, held in memory, into a 16-bit picture with LibRaw. probe() and
 * decode() both begin with open(), so a file it refuses is refused by both with the same words.
 * probe() then works out only the size and a memory estimate, while decode() unpacks, develops and
 * copies the result into a QImage of the format probe() names. `problem` is written on failure
 * without a test, so it must point to a string.
 */
#include "imagefiles/RawReader.h"

#include <algorithm>
#include <libraw/libraw.h>
#include <memory>

namespace RawReader {

namespace {

// LibRaw allocates the developed image itself, so it has to go back through LibRaw's own function.
struct MemImageClear
{
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

QString reason(int code)
{
    return QString::fromUtf8(libraw_strerror(code)).toLower();
}

// Opened from the bytes in memory, never from the path, with the development settings:
// 16 bits, sRGB primaries and curve, the white balance the camera measured.
std::unique_ptr<LibRaw> open(const QByteArray &bytes, QString *problem)
{
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    libraw_output_params_t &params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 16;
    params.output_color = 1;
    // LibRaw takes the inverse of the curve's power first, then the slope of its straight part
    // near black.
    params.gamm[0] = 1 / 2.4;
    params.gamm[1] = 12.92;
    // LibRaw reads from this buffer without copying it, so `bytes` must stay alive as long as the
    // returned object is used.
    const int code = raw->open_buffer(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    if (code != LIBRAW_SUCCESS) {
        *problem = QStringLiteral("its camera data cannot be read (%1)").arg(reason(code));
        return nullptr;
    }
    if (raw->imgdata.idata.raw_count == 0 || raw->imgdata.sizes.raw_width == 0) {
        *problem = QStringLiteral("it holds no camera data to develop");
        return nullptr;
    }
    return raw;
}

} // namespace

std::optional<PhotoCodecs::Header> probe(const QByteArray &bytes, QString *problem)
{
    const std::unique_ptr<LibRaw> raw = open(bytes, problem);
    if (!raw)
        return std::nullopt;
    // Works out the developed size without unpacking. This object is not used for decoding
    // afterwards.
    raw->adjust_sizes_info_only();
    PhotoCodecs::Header header;
    header.size = QSize(raw->imgdata.sizes.iwidth, raw->imgdata.sizes.iheight);
    header.format = QImage::Format_RGBX64;
    // The camera data, its four-colour image while it is developed, the developed rows, and
    // our copy once the first two are let go.
    const libraw_image_sizes_t &s = raw->imgdata.sizes;
    // Bytes per sensor site: one 16-bit sample under a colour filter pattern, otherwise at least
    // three. For 6000 x 4000 filtered sites developed at the same size, the first sum is 48 + 336
    // = 384 million bytes and the second 336, so 384 counts. Doubles keep the products from
    // overflowing an int.
    const double site =
        raw->imgdata.idata.filters ? 2 : 2.0 * std::max(3, raw->imgdata.idata.colors);
    const double developed = double(s.iwidth) * s.iheight;
    header.decodingBytes = PhotoCodecs::countedBytes(std::max(
        double(s.raw_width) * s.raw_height * site + developed * (8 + 6), developed * (6 + 8)));
    return header;
}

QImage decode(const QByteArray &bytes, QString *problem)
{
    const std::unique_ptr<LibRaw> raw = open(bytes, problem);
    if (!raw)
        return {};
    int code = raw->unpack();
    // Each step runs only if the one before succeeded, so `code` keeps the first failure.
    if (code == LIBRAW_SUCCESS)
        code = raw->dcraw_process();
    std::unique_ptr<libraw_processed_image_t, MemImageClear> developed;
    if (code == LIBRAW_SUCCESS)
        developed.reset(raw->dcraw_make_mem_image(&code));
    if (code != LIBRAW_SUCCESS || !developed) {
        *problem = QStringLiteral("its camera data cannot be developed (%1)").arg(reason(code));
        return {};
    }
    // The camera data and the four-colour image are no longer needed beside our copy.
    raw->recycle();
    // `developed` is a separate allocation and outlives recycle().
    if (developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 16 ||
        (developed->colors != 3 && developed->colors != 1)) {
        *problem = QStringLiteral("it develops into %1 channels of %2 bits, not RGB")
                       .arg(developed->colors)
                       .arg(developed->bits);
        return {};
    }
    const QSize size(developed->width, developed->height);
    QImage image(size, QImage::Format_RGBX64);
    if (image.isNull()) {
        *problem = QStringLiteral("not enough memory");
        return {};
    }
    const int colors = developed->colors;
    const auto *in = reinterpret_cast<const quint16 *>(developed->data);
    for (int y = 0; y < size.height(); ++y) {
        auto *out = reinterpret_cast<quint16 *>(image.scanLine(y));
        // The source rows follow each other without padding, so `in` runs on across them, while
        // `out` restarts at each scan line. A single grey channel is repeated into all three
        // colours.
        for (int x = 0; x < size.width(); ++x, in += colors, out += 4) {
            out[0] = in[0];
            out[1] = in[colors == 3 ? 1 : 0];
            out[2] = in[colors == 3 ? 2 : 0];
            out[3] = 0xFFFF;
        }
    }
    return image;
}

} // namespace RawReader
