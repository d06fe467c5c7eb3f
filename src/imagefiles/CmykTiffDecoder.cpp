/*
 * Decodes CMYK TIFFs held in memory, with 8 or 16 bits a sample, in strips or tiles, interleaved
 * or in separate planes. shapeOf() reads the tags and turns away what is not handled; layout() and
 * takes() stop there, while decode() goes on. Bands then delivers rows as interleaved samples
 * whatever their storage, inksOf() picks the four inks and the alpha out of them, and
 * ColourTransform makes the colours. The TIFF bytes are borrowed throughout and must outlive each
 * call.
 */
#include "imagefiles/CmykTiffDecoder.h"

#include "imagefiles/ColourTransform.h"
#include "imagefiles/FileText.h"
#include "imagefiles/ImageLimits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace CmykTiffDecoder {

namespace {

// libtiff reading the bytes in memory, never a path.
struct Memory
{
    const QByteArray *bytes = nullptr;
    // The read position of one handle, which is why two handles cannot share a Memory.
    toff_t at = 0;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<Memory *>(handle);
    // A position at or past the end leaves 0 bytes. With 100 bytes and the position at 90, a
    // request for 20 gives 10, and libtiff sees the short count.
    const toff_t left = toff_t(m->bytes->size()) > m->at ? toff_t(m->bytes->size()) - m->at : 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), left));
    std::memcpy(buffer, m->bytes->constData() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    // The handles are opened for reading only, so any write is an error.
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *m = static_cast<Memory *>(handle);
    // Any `whence` other than SEEK_CUR and SEEK_END counts from the start. The new position may
    // lie past the end; readProc() then returns 0 bytes.
    const toff_t base = whence == SEEK_CUR   ? m->at
                        : whence == SEEK_END ? toff_t(m->bytes->size())
                                             : 0;
    m->at = base + offset;
    return m->at;
}

int closeProc(thandle_t)
{
    // There is nothing to close, as the bytes belong to the caller.
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<Memory *>(handle)->bytes->size());
}

struct TiffClose
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// The handle keeps the address of `memory`, which must stay in place and outlive it. Null when
// libtiff cannot open the data. The "m" in the mode turns memory mapping off, and so no mapping
// functions are given.
std::unique_ptr<TIFF, TiffClose> open(Memory &memory)
{
    return std::unique_ptr<TIFF, TiffClose>(TIFFClientOpen("photo", "rm", &memory, readProc,
                                                           writeProc, seekProc, closeProc, sizeProc,
                                                           nullptr, nullptr));
}

// The largest tile read: real writers use 256 or 512 pixels a side.
constexpr qint64 kMaxTilePixels = 2048 * 2048;
// Planes in strips are read through a handle each: more samples than any editor writes (it
// keeps up to 56 channels) go to the general reader.
constexpr int kMaxSamples = 64;

// What the tags say of the picture, reduced to what the reading needs. Sizes in bytes rest on
// `bits` being 8 or 16, which shapeOf() makes sure of.
struct Shape
{
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 8;
    int samples = 4;
    bool separate = false;
    uint32_t tileWidth = 0; // 0 for strips
    uint32_t tileLength = 0;
    int alpha = -1; // the alpha sample, or none
    bool associated = false;
    int extraInks = 0; // samples that are neither the four inks nor the alpha

    int sampleBytes() const { return bits / 8; }
    bool tiled() const { return tileWidth > 0; }
    int bandRows() const { return tiled() ? int(tileLength) : 1; }
    // Computed in 64 bits. A picture 1000 pixels wide in tiles 256 high, with four 8-bit samples,
    // needs 1000 * 256 * 4 = 1,024,000 bytes a band; in strips the band is one row of 4000.
    qint64 bandBytes() const { return qint64(width) * bandRows() * samples * sampleBytes(); }
    QImage::Format format() const
    {
        // The formats with alpha are the ones not premultiplied, to match inksOf(), which divides
        // associated alpha out.
        if (bits == 16)
            return alpha >= 0 ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        return alpha >= 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
};

std::optional<Shape> shapeOf(TIFF *tif)
{
    // libtiff writes through these pointers without knowing their type, so each must have exactly
    // the width it expects for the tag: 16 bits here, 32 for the sizes below.
    uint16_t photometric = 0, samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG,
             inks = INKSET_CMYK, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // Other ink sets and sample formats are left alone, since the four first samples would not be
    // cyan, magenta, yellow and black as plain integers. A missing photometric tag leaves 0 and is
    // refused too.
    if (photometric != PHOTOMETRIC_SEPARATED || samples < 4 || samples > kMaxSamples ||
        (bits != 8 && bits != 16) || inks != INKSET_CMYK || sampleFormat != SAMPLEFORMAT_UINT)
        return std::nullopt;
    Shape shape;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &shape.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &shape.height);
    shape.bits = bits;
    shape.samples = samples;
    shape.separate = planar == PLANARCONFIG_SEPARATE;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &shape.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &shape.tileLength);
        // The tile sizes are the steps of the loops in readTiles() and decode(), which would never
        // end with 0.
        if (shape.tileWidth == 0 || shape.tileLength == 0)
            return std::nullopt;
    }
    uint16_t extras = 0;
    const uint16_t *kinds = nullptr;
    // `kinds` points into libtiff's own memory and is set only when the tag is found; with extras
    // at 0 the loop below never touches it.
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds))
        extras = 0;
    // Bounded by the tag's count and by the samples really there beyond the four inks. The first
    // alpha found wins: of 6 samples whose extras are an unspecified one and an unassociated
    // alpha, alpha is 4 + 1 = 5 and extraInks is 6 - 4 - 1 = 1.
    for (int i = 0; i < std::min<int>(extras, samples - 4); ++i)
        if (shape.alpha < 0 &&
            (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA)) {
            shape.alpha = 4 + i;
            shape.associated = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
        }
    shape.extraInks = samples - 4 - (shape.alpha >= 0 ? 1 : 0);
    return shape;
}

// Rows of the image as interleaved samples (native words for 16 bits), a band at a time: a
// row from strips, a row of tiles from tiles. Planes in strips are each read through a handle
// of their own, so that every plane is decoded in order.
class Bands
{
public:
    Bands(const QByteArray &tiff, TIFF *first, const Shape &shape)
        : m_tiff(tiff), m_shape(shape), m_band(size_t(shape.bandBytes()))
    {
        // The first handle stays the caller's. Further ones are opened only for planes in strips,
        // and m_owned closes them.
        m_planes.push_back(first);
        if (shape.separate && !shape.tiled())
            for (int s = 1; s < shape.samples; ++s) {
                // Each Memory is allocated on its own, because its address must not change when
                // the vector grows.
                m_memory.push_back(std::make_unique<Memory>(Memory{&m_tiff, 0}));
                m_owned.push_back(open(*m_memory.back()));
                m_planes.push_back(m_owned.back().get());
            }
        // Interleaved strips are read straight into the band and need no scratch; otherwise it
        // holds one tile or one row of a plane.
        if (shape.separate || shape.tiled())
            m_scratch.resize(size_t(shape.tiled() ? TIFFTileSize(first) : TIFFScanlineSize(first)));
    }

    // The band starting at row y, or null with the reason in *problem.
    const uchar *read(uint32_t y, QString *problem)
    {
        // A handle that could not be opened in the constructor is null in m_planes and gets
        // reported here.
        for (TIFF *plane : m_planes)
            if (!plane) {
                *problem = QStringLiteral("not enough memory");
                return nullptr;
            }
        const bool ok = m_shape.tiled() ? readTiles(y) : readRow(y);
        if (!ok)
            *problem =
                m_shape.tiled()
                    ? QStringLiteral("the tiles at row %1 of %2 cannot be read")
                          .arg(y + 1)
                          .arg(m_shape.height)
                    : QStringLiteral("row %1 of %2 cannot be read").arg(y + 1).arg(m_shape.height);
        return ok ? m_band.data() : nullptr;
    }

private:
    size_t pixelBytes() const { return size_t(m_shape.samples * m_shape.sampleBytes()); }

    // One plane's samples (`count` of them) into every pixel's place for sample `s`.
    void spread(const uchar *plane, uchar *band, size_t count, int s) const
    {
        const size_t bytes = size_t(m_shape.sampleBytes());
        // Moves to sample `s` of the first pixel; from there each step is a whole pixel. With four
        // 16-bit samples, s = 2 starts at byte 4 and goes on by 8.
        band += size_t(s) * bytes;
        for (size_t i = 0; i < count; ++i)
            std::memcpy(band + i * pixelBytes(), plane + i * bytes, bytes);
    }

    bool readRow(uint32_t y)
    {
        if (!m_shape.separate) {
            // libtiff writes as many bytes as it reckons for a row, so that number must equal the
            // band's size before it is given the buffer.
            return TIFFScanlineSize(m_planes[0]) == tmsize_t(m_band.size()) &&
                   TIFFReadScanline(m_planes[0], m_band.data(), y, 0) >= 0;
        }
        // Guards spread(), which reads a full row of the plane out of the scratch buffer whatever
        // size libtiff gave it.
        if (m_scratch.size() < size_t(m_shape.width) * size_t(m_shape.sampleBytes()))
            return false;
        for (int s = 0; s < m_shape.samples; ++s) {
            // Each handle reads only its own plane, and decode() asks for rows in rising order.
            // One handle for all planes would have to leave a strip half decoded and start it
            // again at every row.
            if (TIFFReadScanline(m_planes[size_t(s)], m_scratch.data(), y, uint16_t(s)) < 0)
                return false;
            spread(m_scratch.data(), m_band.data(), m_shape.width, s);
        }
        return true;
    }

    bool readTiles(uint32_t y)
    {
        const Shape &sh = m_shape;
        // The bytes of one row inside a tile: of a single plane when the planes are separate, else
        // of whole pixels.
        const size_t tileRow =
            size_t(sh.tileWidth) * (sh.separate ? size_t(sh.sampleBytes()) : pixelBytes());
        // The scratch has the size libtiff states for a tile; if that is less than the shape
        // implies, the copying below would read past its end.
        if (m_scratch.size() < tileRow * sh.tileLength)
            return false;
        // Tiles at the bottom and right edges are stored whole but reach beyond the picture, so
        // only the part inside is copied. With 600 rows and tiles 256 high, the band at y = 512
        // has 88 rows.
        const uint32_t rows = std::min(sh.tileLength, sh.height - y);
        for (uint32_t x = 0; x < sh.width; x += sh.tileWidth) {
            const uint32_t columns = std::min(sh.tileWidth, sh.width - x);
            for (int s = 0; s < (sh.separate ? sh.samples : 1); ++s) {
                // One handle is enough for every plane here, since each call decodes a complete
                // tile. For interleaved tiles the loop runs once, with s = 0.
                if (TIFFReadTile(m_planes[0], m_scratch.data(), x, y, 0, uint16_t(s)) < 0)
                    return false;
                for (uint32_t r = 0; r < rows; ++r) {
                    // The place of the tile's row r in the band, whose rows are as wide as the
                    // picture, not as the tile.
                    uchar *out = m_band.data() + (size_t(r) * sh.width + x) * pixelBytes();
                    const uchar *in = m_scratch.data() + size_t(r) * tileRow;
                    if (sh.separate)
                        spread(in, out, columns, s);
                    else
                        std::memcpy(out, in, size_t(columns) * pixelBytes());
                }
            }
        }
        return true;
    }

    const QByteArray &m_tiff;
    Shape m_shape;
    std::vector<uchar> m_band;
    std::vector<uchar> m_scratch;
    // The handles in m_owned point at these, so it is declared before them and thereby destroyed
    // after them.
    std::vector<std::unique_ptr<Memory>> m_memory;
    std::vector<std::unique_ptr<TIFF, TiffClose>> m_owned;
    // One handle a plane for separate strips, otherwise the first alone. Nothing is owned through
    // this list.
    std::vector<TIFF *> m_planes;
};

// The four inks of each pixel (and its alpha, unpremultiplied) out of its samples.
template <typename Sample>
void inksOf(const Sample *samples, const Shape &shape, Sample *inks, Sample *alpha)
{
    // The full value of a sample, 255 or 65535, also used as the alpha of a picture that has none.
    constexpr quint32 top = std::numeric_limits<Sample>::max();
    for (uint32_t x = 0; x < shape.width; ++x, samples += shape.samples, inks += 4) {
        const quint32 a = shape.alpha >= 0 ? samples[shape.alpha] : top;
        // Associated alpha has been multiplied into the inks and is divided out with rounding: an
        // 8-bit ink of 60 under alpha 120 gives (60 * 255 + 60) / 120 = 128. An ink greater than
        // its alpha is held at the top, and alpha 0 gives no ink instead of a division by zero.
        // For 16 bits the largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
        for (int i = 0; i < 4; ++i)
            inks[i] = shape.associated
                          ? Sample(a ? std::min<quint32>(top, (samples[i] * top + a / 2) / a) : 0)
                          : samples[i];
        if (alpha)
            alpha[x] = Sample(a);
    }
}

} // namespace

// Reads the tags only, no pixels. Gives the format decode() will produce and an estimate in bytes
// of the working memory beside the image; nothing when the shape is not handled.
std::optional<Layout> layout(const QByteArray &tiff)
{
    Memory memory{&tiff, 0};
    const auto tif = open(memory);
    const std::optional<Shape> shape = tif ? shapeOf(tif.get()) : std::nullopt;
    if (!shape)
        return std::nullopt;
    // The band, a tile or row beside it, and for planes in strips a handle (with its strip
    // buffer) a plane.
    const qint64 rows =
        shape->tiled() ? qint64(TIFFTileSize(tif.get())) : qint64(TIFFScanlineSize(tif.get())) * 2;
    const qint64 planes = shape->separate && !shape->tiled()
                              ? qint64(shape->samples) * qint64(TIFFStripSize(tif.get()))
                              : qint64(TIFFStripSize(tif.get()));
    // A plane size that is not positive counts as 0, so that it cannot lower the sum. The last
    // term covers the rows of inks and alpha that decode() keeps.
    return Layout{shape->format(), shape->bandBytes() + rows + std::max<qint64>(planes, 0) +
                                       qint64(shape->width) * 4 * shape->sampleBytes() * 2};
}

bool takes(const QByteArray &tiff)
{
    return layout(tiff).has_value();
}

QImage decode(const QByteArray &tiff, const QByteArray &icc, QStringList *warnings,
              QString *problem)
{
    Memory memory{&tiff, 0};
    const auto tif = open(memory);
    const std::optional<Shape> found = tif ? shapeOf(tif.get()) : std::nullopt;
    if (!found) {
        *problem = QStringLiteral("its CMYK layout is not one read here");
        return {};
    }
    const Shape &shape = *found;
    // Told apart here because a QImage without size is null as well, and would be reported as lack
    // of memory.
    if (shape.width == 0 || shape.height == 0) {
        *problem = QStringLiteral("it states no pixel size");
        return {};
    }
    // Checked before Bands allocates its buffers, whose size follows from the tile's. The product
    // is made in 64 bits.
    if (shape.tiled() && qint64(shape.tileWidth) * shape.tileLength > kMaxTilePixels) {
        *problem = QStringLiteral("its tiles of %1 × %2 pixels are larger than any writer makes")
                       .arg(shape.tileWidth)
                       .arg(shape.tileLength);
        return {};
    }
    QImage image(int(shape.width), int(shape.height), shape.format());
    if (image.isNull()) {
        *problem = QStringLiteral("not enough memory");
        return {};
    }
    const bool deep = shape.bits == 16;
    // Empty without a usable transform; the rows then go through the plain formula and a warning
    // follows at the end. The inks are passed as not inverted, and `deep` must agree with the
    // sample type given to convert() below.
    const std::optional<ColourTransform::CmykRows> rows =
        ColourTransform::CmykRows::make(icc, false, deep);
    // libtiff's own words name what it could not read.
    const ImageLimits::TiffErrors tiffErrors;
    Bands bands(tiff, tif.get(), shape);
    std::vector<uchar> inks(size_t(shape.width) * 4 * size_t(shape.sampleBytes()));
    std::vector<uchar> alpha(size_t(shape.width) * size_t(shape.sampleBytes()));
    const size_t rowBytes = size_t(shape.width) * size_t(shape.samples * shape.sampleBytes());
    // Steps by whole bands: 600 rows in tiles 256 high are read at y = 0, 256 and 512, and `count`
    // is 256, 256 and 88. In strips each band is one row.
    for (uint32_t y = 0; y < shape.height; y += uint32_t(shape.bandRows())) {
        const uchar *band = bands.read(y, problem);
        if (!band) {
            // bands.read() has already set the reason; libtiff's first message is appended to it,
            // escaped since it may carry text from the file.
            if (!tiffErrors.messages().isEmpty())
                *problem +=
                    QStringLiteral(": %1").arg(FileText::escaped(tiffErrors.messages().first()));
            return {};
        }
        const uint32_t count = std::min(uint32_t(shape.bandRows()), shape.height - y);
        for (uint32_t r = 0; r < count; ++r) {
            uchar *line = image.scanLine(int(y + r));
            const uchar *samples = band + r * rowBytes;
            const bool withAlpha = shape.alpha >= 0;
            if (deep) {
                auto *in = reinterpret_cast<quint16 *>(inks.data());
                auto *a = reinterpret_cast<quint16 *>(alpha.data());
                auto *out = reinterpret_cast<QRgba64 *>(line);
                inksOf(reinterpret_cast<const quint16 *>(samples), shape, in,
                       withAlpha ? a : nullptr);
                if (rows)
                    rows->convert(in, out, int(shape.width));
                else
                    ColourTransform::plainCmykRow(in, out, int(shape.width));
                // Alpha goes in after the conversion, which writes the same pixels; set earlier it
                // could be overwritten.
                if (withAlpha)
                    for (uint32_t x = 0; x < shape.width; ++x)
                        out[x].setAlpha(a[x]);
            } else {
                auto *out = reinterpret_cast<QRgb *>(line);
                inksOf(samples, shape, inks.data(), withAlpha ? alpha.data() : nullptr);
                if (rows)
                    rows->convert(inks.data(), out, int(shape.width));
                else
                    ColourTransform::plainCmykRow(inks.data(), out, int(shape.width), false);
                // The colour stays in the low 24 bits and the alpha replaces the top 8: 0xFF336699
                // with alpha 0x80 becomes 0x80336699.
                if (withAlpha)
                    for (uint32_t x = 0; x < shape.width; ++x)
                        out[x] = (out[x] & 0x00FFFFFFu) | QRgb(alpha[x]) << 24;
            }
        }
    }
    // Both warnings are added only once every row has been read, so a failed decoding leaves just
    // *problem.
    if (!rows)
        *warnings << ColourTransform::unmanagedCmykWarning(icc);
    if (shape.extraInks > 0)
        *warnings << QStringLiteral("Its %1 inks beside cyan, magenta, yellow and black are left "
                                    "out of its colours: only those four are shown and written")
                         .arg(shape.extraInks);
    return image;
}

} // namespace CmykTiffDecoder
