/*
 * Writes small PNGs in memory through libpng and edits their chunks afterwards. write() sets the
 * header and the optional chunks from a Layout, then packs computed samples into rows; the same
 * Layout gives the same pixels on each run. chunkAt() finds the offset that withChunkBody() needs
 * to swap a chunk's body, which is how a test turns a good file into a damaged one.
 */
#include "GeneratedPngs.h"

#include <QColorSpace>
#include <QtEndian>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace GeneratedPngs {

namespace {

// The io pointer is the QByteArray handed to png_set_write_fn, so libpng's output grows that
// array.
void append(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Nothing is buffered outside the array, so there is nothing to flush.
void flush(png_structp) {}

int channelsOf(Colour colour)
{
    return colour == Rgb ? 3 : colour == GreyAlpha ? 2 : colour == Rgba ? 4 : 1;
}

// Sample `c` of pixel (x, y), within the depth: runs of three equal pixels.
quint32 sample(int x, int y, int c, int depth)
{
    // The largest value the depth can hold: 1 for one bit, 15 for four, 255 for eight.
    const quint32 top = depth == 16 ? 0xFFFF : (1u << depth) - 1;
    // x / 3 gives pixels 0, 1 and 2 the same value; the unsigned product wraps, which scatters
    // neighbouring inputs.
    const quint32 v = quint32((x / 3) * 37 + y * 11 + c * 101) * 2654435761u;
    return (v >> 7) % (top + 1);
}

} // namespace

QByteArray write(const Layout &layout)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, and the caller then gets an empty array.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, png_uint_32(layout.size.width()), png_uint_32(layout.size.height()),
                 layout.depth, layout.colour,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Depth 4 with no paletteSize gives 16 entries; only the Palette branches use this number.
    const int entries = layout.paletteSize > 0 ? layout.paletteSize : 1 << layout.depth;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (layout.colour == Palette) {
        for (int i = 0; i < entries; ++i)
            palette.push_back(png_color{png_byte(i * 53), png_byte(255 - i * 7), png_byte(i * 29)});
        png_set_PLTE(png, info, palette.data(), entries);
        if (layout.transparency) {
            // Alpha covers the first half, rounded up: 5 entries get 3 alphas, and PNG treats the
            // others as opaque.
            for (int i = 0; i < (entries + 1) / 2; ++i)
                alphas.push_back(png_byte(i * 97));
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        }
    } else if (layout.transparency) {
        // The colour of the first pixel, which its neighbours share.
        png_color_16 colour{};
        // Grey images use `gray` and RGB images the other three, so both are filled from the same
        // samples that the pixel loop writes.
        colour.gray = png_uint_16(sample(0, 0, 0, layout.depth));
        colour.red = png_uint_16(sample(0, 0, 0, layout.depth));
        colour.green = png_uint_16(sample(0, 0, 1, layout.depth));
        colour.blue = png_uint_16(sample(0, 0, 2, layout.depth));
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    QByteArray profile;
    if (layout.iccProfile) {
        profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        png_set_iCCP(png, info, "P3", 0, reinterpret_cast<png_const_bytep>(profile.constData()),
                     png_uint_32(profile.size()));
    }
    if (layout.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (layout.gamma > 0)
        png_set_gAMA(png, info, layout.gamma);
    png_write_info(png, info);

    const int channels = channelsOf(layout.colour);
    // Rounds up to whole bytes: 37 one-bit grey pixels take (37 + 7) / 8 = 5 bytes.
    const size_t rowBytes = (size_t(layout.size.width()) * channels * layout.depth + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    // Seven passes for Adam7, otherwise one. Each pass is given full rows, and libpng picks out
    // the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < layout.size.height(); ++y) {
            // Depths below 8 OR their bits into the row, so bits of the row before must be gone.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < layout.size.width(); ++x)
                for (int c = 0; c < channels; ++c) {
                    quint32 v = sample(x, y, c, layout.depth);
                    // Keeps the index inside a palette shorter than the depth allows.
                    if (layout.colour == Palette)
                        v %= quint32(entries);
                    const size_t index = size_t(x) * channels + c;
                    if (layout.depth == 16) {
                        row[2 * index] = png_byte(v >> 8);
                        row[2 * index + 1] = png_byte(v);
                    } else if (layout.depth == 8) {
                        row[index] = png_byte(v);
                    } else {
                        const size_t bit = index * layout.depth;
                        // The leftmost pixel takes the high bits: at depth 4, sample 0 shifts by 4
                        // and sample 1 by 0.
                        row[bit / 8] |= png_byte(v << (8 - layout.depth - bit % 8));
                    }
                }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

qsizetype chunkAt(const QByteArray &png, const char *type)
{
    // Chunks begin after the 8-byte signature, and the smallest one takes 12 bytes.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        if (png.mid(at + 4, 4) == type)
            return at;
        // Length, type and CRC add 12 to the body: IHDR at 8 with 13 bytes puts the next chunk at
        // 33.
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
    return -1;
}

// `at` must be a real chunk offset, so a -1 from chunkAt has to be caught before this call.
QByteArray withChunkBody(const QByteArray &png, qsizetype at, const QByteArray &body, bool keepCrc)
{
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray type = png.mid(at + 4, 4);
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), chunk.data());
    chunk += type + body;
    QByteArray crc(4, '\0');
    // The CRC covers type and body but not the length field, hence the skip of 4.
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4),
                                        uInt(chunk.size() - 4))),
                          crc.data());
    chunk += keepCrc ? png.mid(at + 8 + length, 4) : crc;
    return png.left(at) + chunk + png.mid(at + 12 + length);
}

} // namespace GeneratedPngs
