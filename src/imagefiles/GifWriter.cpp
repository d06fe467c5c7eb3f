/*
 * Turns a picture into GIF bytes held in memory. The pixels are brought to RGBA with alpha forced
 * to 0 or 255, libimagequant picks the palette and writes one index byte per pixel, and giflib
 * compresses those rows into a QByteArray through a write callback. The steps depend on each
 * other's buffers, so the quantiser's image is released before the pixels it points to, and the
 * output array is complete only once the GIF handle is closed.
 */
#include "imagefiles/GifWriter.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <memory>
#include <vector>

namespace GifWriter {

namespace {

struct LiqDeleter
{
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image *image) const { liq_image_destroy(image); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};

template <typename T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// The write callback for giflib. UserData is the address of the `bytes` array in encode, which
// therefore has to outlive the handle; returning less than `length` would count as a write error.
int appendToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

// GIF palettes hold a power of two entries.
int paletteBits(int colours)
{
    // Starts at 1, so even one colour gets a two-entry table: 2 colours give 1 bit, 3 give 2, 200
    // give 8.
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

} // namespace

QByteArray encode(const QImage &image, QString *errorString)
{
    if (image.isNull())
        return fail(errorString, QStringLiteral("No image to write"));
    // GIF stores width and height as 16-bit numbers.
    if (image.width() > 65535 || image.height() > 65535)
        return fail(errorString, QStringLiteral("Image too large for GIF (%1 x %2, at most 65535)")
                                     .arg(image.width())
                                     .arg(image.height()));

    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return fail(errorString, QStringLiteral("Not enough memory to prepare the GIF"));
    if (image.hasAlphaChannel()) {
        // GIF knows one fully transparent colour and nothing in between.
        for (int y = 0; y < rgba.height(); ++y) {
            // The conversion may share data with the caller's image; the non-const scanLine
            // detaches first, so the caller's pixels stay unchanged.
            uchar *pixel = rgba.scanLine(y);
            for (int x = 0; x < rgba.width(); ++x, pixel += 4) {
                if (pixel[3] < 128)
                    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                else
                    pixel[3] = 255;
            }
        }
    }

    const int width = rgba.width();
    const int height = rgba.height();
    // libimagequant reads the pixels through these pointers without copying them, so `rows` and
    // `rgba` must live as long as `liqImage`.
    std::vector<void *> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = rgba.scanLine(y);

    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return fail(errorString, QStringLiteral("Palette quantiser could not be set up"));
    LiqPtr<liq_image> liqImage(
        liq_image_create_rgba_rows(attr.get(), rows.data(), width, height, 0));
    if (!liqImage)
        return fail(errorString, QStringLiteral("Palette quantiser refused the image"));
    liq_result *rawResult = nullptr;
    if (liq_image_quantize(liqImage.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
        return fail(errorString, QStringLiteral("No palette could be made for the image"));
    LiqPtr<liq_result> result(rawResult);
    liq_set_dithering_level(result.get(), 1.0f);

    // One byte per pixel. The product is taken in qsizetype because 65535 x 65535 does not fit an
    // int.
    QByteArray indices(qsizetype(width) * height, Qt::Uninitialized);
    if (liq_write_remapped_image(result.get(), liqImage.get(), indices.data(),
                                 static_cast<size_t>(indices.size())) != LIQ_OK)
        return fail(errorString, QStringLiteral("The image could not be mapped onto its palette"));
    // Fetched after the remapping, which may still refine the palette. It belongs to `result`, so
    // that has to stay alive until the entries are copied.
    const liq_palette *palette = liq_get_palette(result.get());
    liqImage.reset();
    rows.clear();
    rgba = QImage();

    const int colours = std::max(2, static_cast<int>(palette->count));
    const int bits = paletteBits(colours);
    // giflib accepts only a power of two here: 200 colours make a table of 256 whose last 56
    // entries stay black.
    std::vector<GifColorType> entries(size_t(1) << bits, GifColorType{0, 0, 0});
    int transparentIndex = -1;
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        entries[i] = GifColorType{c.r, c.g, c.b};
        if (c.a == 0 && transparentIndex < 0)
            transparentIndex = static_cast<int>(i);
    }
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> colourMap(
        GifMakeMapObject(1 << bits, entries.data()), GifFreeMapObject);
    if (!colourMap)
        return fail(errorString, QStringLiteral("GIF palette could not be made"));

    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendToBuffer, &error);
    if (!gif)
        return fail(errorString, QStringLiteral("GIF encoder: %1").arg(GifErrorString(error)));
    // The error text is read first because closing frees the handle.
    const auto closeWithError = [&](GifFileType *file) {
        const QString text = QStringLiteral("GIF encoder: %1").arg(GifErrorString(file->Error));
        int ignored = 0;
        EGifCloseFile(file, &ignored);
        return fail(errorString, text);
    };
    // Has to come before the screen description, which writes the version. Transparency needs the
    // GIF89a extension block.
    EGifSetGifVersion(gif, transparentIndex >= 0);
    if (EGifPutScreenDesc(gif, width, height, bits, 0, colourMap.get()) == GIF_ERROR)
        return closeWithError(gif);
    if (transparentIndex >= 0) {
        // The control block applies to the image that follows it, so it is written before the
        // image description.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
            GIF_ERROR)
            return closeWithError(gif);
    }
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_ERROR)
        return closeWithError(gif);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<GifPixelType *>(indices.data() + qsizetype(y) * width);
        if (EGifPutLine(gif, line, width) == GIF_ERROR)
            return closeWithError(gif);
    }
    // Closing writes the trailer and frees the handle, so a failure is reported through `error`.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        return fail(errorString, QStringLiteral("GIF encoder: %1").arg(GifErrorString(error)));
    return bytes;
}

} // namespace GifWriter
