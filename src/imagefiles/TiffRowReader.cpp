/*
 * Gives out the rows of a plain 8-bit TIFF one at a time, with libtiff reading the caller's bytes
 * through callbacks. start() opens the file, refuses layouts outside the plain ones and sizes the
 * buffers; it has to succeed before next() is called. From then on next() either decodes one
 * scanline, or serves rows from a window that readTileRow() refills whenever the wanted row lies
 * in another row of tiles. Both ways share the row counter in State, which a failed read moves to
 * the picture's end so that nothing more is decoded.
 */
#include "imagefiles/TiffRowReader.h"

#include "imagefiles/ImageLimits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tiffio.h>
#include <vector>

namespace {

// The file's bytes read in place.
struct MemoryIn
{
    const QByteArray *bytes = nullptr;
    toff_t at = 0;

    static tsize_t read(thandle_t handle, tdata_t into, tsize_t size)
    {
        auto *in = static_cast<MemoryIn *>(handle);
        const toff_t total = toff_t(in->bytes->size());
        // A seek may have left the position past the end, which gives 0 here; otherwise the count
        // is cut to what remains: 20 bytes asked for at 90 of 100 give 10.
        const toff_t count = in->at >= total ? 0 : std::min<toff_t>(toff_t(size), total - in->at);
        std::memcpy(into, in->bytes->constData() + in->at, size_t(count));
        in->at += count;
        return tsize_t(count);
    }
    static tsize_t write(thandle_t, tdata_t, tsize_t) { return 0; }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto *in = static_cast<MemoryIn *>(handle);
        const toff_t base = whence == SEEK_CUR   ? in->at
                            : whence == SEEK_END ? toff_t(in->bytes->size())
                                                 : 0;
        in->at = base + offset;
        return in->at;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle)
    {
        return toff_t(static_cast<MemoryIn *>(handle)->bytes->size());
    }
    // Returning 0 declines mapping, so libtiff fetches its data through read() and seek().
    static int map(thandle_t, tdata_t *, toff_t *) { return 0; }
    static void unmap(thandle_t, tdata_t, toff_t) {}
};

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

} // namespace

// The rows of one tile row held at a time: more than this, and the picture is read whole
// (where the budget admits it).
constexpr size_t kMaxTileRowBytes = size_t(256) << 20;

struct TiffRowReader::State
{
    // libtiff keeps the address of this member as its handle. It is declared before the TIFF so
    // that it is destroyed after it, as closing still calls back into it.
    MemoryIn in;
    std::unique_ptr<TIFF, TiffCloser> tiff;
    std::vector<uchar> row;
    quint32 next = 0;
    // Tiled: the tile row holding rows [windowTop, windowTop + tileLength), one row of the
    // picture's width after the other, and one tile's decoded samples.
    quint32 tileWidth = 0, tileLength = 0;
    std::vector<uchar> window;
    std::vector<uchar> tile;
    // -1 matches no tile row, so the first call of next() decodes one even for top 0.
    qint64 windowTop = -1;
};

TiffRowReader::TiffRowReader() : m_state(std::make_unique<State>()) {}

TiffRowReader::~TiffRowReader() = default;

bool TiffRowReader::start(const QByteArray &bytes)
{
    State &st = *m_state;
    // An open file is not replaced, as the row counter and the buffers belong to it.
    if (st.tiff)
        return false;
    ImageLimits::configure();
    const ImageLimits::TiffErrors errors;
    st.in.bytes = &bytes;
    st.tiff.reset(TIFFClientOpen("memory", "rm", &st.in, MemoryIn::read, MemoryIn::write,
                                 MemoryIn::seek, MemoryIn::close, MemoryIn::size, MemoryIn::map,
                                 MemoryIn::unmap));
    TIFF *t = st.tiff.get();
    if (!t)
        return false;
    // TIFFGetField leaves its argument alone when the tag is absent, so a missing width or height
    // stays 0 and is refused below.
    quint32 width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    quint32 profileSize = 0;
    void *profile = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    const bool hasProfile = TIFFGetField(t, TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    const bool colour = photometric == PHOTOMETRIC_RGB && samples == 3;
    if (width == 0 || height == 0 || width > quint32(std::numeric_limits<int>::max()) ||
        height > quint32(std::numeric_limits<int>::max()) || bits != 8 || !hasPhotometric ||
        !(grey || colour) || planar != PLANARCONFIG_CONTIG || extraCount != 0 ||
        format != SAMPLEFORMAT_UINT || hasProfile || compression == COMPRESSION_JPEG ||
        compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(compression) ||
        !errors.messages().isEmpty()) {
        st.tiff.reset();
        return false;
    }
    m_size = QSize(int(width), int(height));
    m_channels = samples;
    const size_t rowBytes = size_t(width) * samples;
    if (TIFFIsTiled(t)) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &st.tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &st.tileLength);
        // The window's size is compared as a double so that a huge tile length cannot overflow the
        // product. With 10000 RGB pixels a row takes 30000 bytes, so tiles up to 8947 rows long
        // pass the limit.
        const tmsize_t tileBytes = TIFFTileSize(t);
        // Qt's reader cannot read a tile wider than the picture: the whole reading's refusal
        // stands for the export too.
        if (st.tileWidth == 0 || st.tileLength == 0 || tileBytes <= 0 || st.tileWidth > width ||
            size_t(tileBytes) < size_t(st.tileWidth) * st.tileLength * samples ||
            double(rowBytes) * st.tileLength > double(kMaxTileRowBytes) ||
            size_t(tileBytes) > kMaxTileRowBytes) {
            st.tiff.reset();
            return false;
        }
        // The non-zero tile length is also what sends next() to the window; for strips it stays 0
        // and only the row buffer is filled.
        st.window.assign(rowBytes * st.tileLength, 0);
        st.tile.assign(size_t(tileBytes), 0);
        return true;
    }
    st.row.assign(size_t(TIFFScanlineSize(t)), 0);
    return st.row.size() >= rowBytes;
}

// Sums the buffers' sizes, those not in use being empty: 1000 RGB pixels across in 256 x 256 tiles
// make 768000 + 196608 bytes.
qint64 TiffRowReader::heldBytes() const
{
    return qint64(m_state->window.size() + m_state->tile.size() + m_state->row.size());
}

bool TiffRowReader::readTileRow(quint32 top)
{
    State &st = *m_state;
    const ImageLimits::TiffErrors errors;
    const size_t rowBytes = size_t(m_size.width()) * m_channels;
    // The last tile row may reach below the picture: at height 600 and tile length 256, top 512
    // leaves 88 rows to copy.
    const quint32 rows = std::min<quint32>(st.tileLength, quint32(m_size.height()) - top);
    for (quint32 x = 0; x < quint32(m_size.width()); x += st.tileWidth) {
        if (TIFFReadTile(st.tiff.get(), st.tile.data(), x, top, 0, 0) < 0) {
            m_error = errors.messages().isEmpty()
                          ? QStringLiteral("TIFF rows: the tile at %1, %2 could not be read")
                                .arg(x)
                                .arg(top)
                          : QStringLiteral("the TIFF decoder: %1").arg(errors.messages().first());
            return false;
        }
        // The tile's columns within the picture, row by row into the window.
        const size_t bytes =
            size_t(std::min<quint32>(st.tileWidth, quint32(m_size.width()) - x)) * m_channels;
        // Source rows are a full tile apart, target rows a full picture row, and only the columns
        // inside the picture are copied: at width 1000 the tile at x = 768 gives 232 of its 256.
        for (quint32 y = 0; y < rows; ++y)
            std::memcpy(st.window.data() + y * rowBytes + size_t(x) * m_channels,
                        st.tile.data() + size_t(y) * st.tileWidth * m_channels, bytes);
    }
    // Set only once every tile is in. After a failure the window may mix two tile rows, and next()
    // then moves to the end so that it is not read.
    st.windowTop = top;
    return true;
}

const uchar *TiffRowReader::next()
{
    State &st = *m_state;
    // Calls after a failure end here too and replace its message, so errorString() has to be read
    // before calling again.
    if (!st.tiff || st.next >= quint32(m_size.height())) {
        m_error = QStringLiteral("TIFF rows: rows beyond the picture");
        return nullptr;
    }
    if (st.tileLength > 0) {
        // Rounds down to the tile row's first row: row 300 with tile length 256 gives top 256, and
        // the row is number 44 in the window.
        const quint32 top = st.next / st.tileLength * st.tileLength;
        if (qint64(top) != st.windowTop && !readTileRow(top)) {
            st.next = quint32(m_size.height());
            return nullptr;
        }
        const uchar *row =
            st.window.data() + size_t(st.next - top) * size_t(m_size.width()) * m_channels;
        ++st.next;
        return row;
    }
    const ImageLimits::TiffErrors errors;
    // Rows are asked for strictly in order, which compressed strips need, and each one overwrites
    // the last in the same buffer.
    if (TIFFReadScanline(st.tiff.get(), st.row.data(), st.next, 0) != 1) {
        m_error = errors.messages().isEmpty()
                      ? QStringLiteral("TIFF rows: row %1 could not be read").arg(st.next)
                      : QStringLiteral("the TIFF decoder: %1").arg(errors.messages().first());
        st.next = quint32(m_size.height());
        return nullptr;
    }
    ++st.next;
    return st.row.data();
}
