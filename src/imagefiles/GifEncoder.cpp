/*
 * Turns an image into a complete GIF file in memory. A palette is made from sampled rows, then
 * bands of rows are mapped to palette indices with error diffusion and LZW-compressed in parallel,
 * and the bit runs are joined in band order behind the header and colour table. The palette, the
 * nearest-colour grid and the row source are shared by the workers and only read; what a worker
 * changes lives in its own BandMapper. Band limits depend on the height alone, so the thread count
 * does not move the places where the dithering restarts.
 */
#include "imagefiles/GifEncoder.h"

#include "effects/ParallelWork.h"
#include "imagefiles/LzwEncoder.h"
#include "imagefiles/PixelRowSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libimagequant.h>
#include <limits>
#include <memory>
#include <omp.h>
#include <vector>

namespace GifEncoder {

namespace {

// Pixels the palette is made from: a few rows spread over the picture hold its colours well
// enough, at a fraction of the cost of a histogram of every pixel.
constexpr qint64 samplePixels = 1'000'000;
// Rows mapped and compressed as one piece of work. Error diffusion starts afresh in each band, so
// changing this number changes the pixels, not just the speed.
constexpr int bandRows = 64;
// The nearest-colour grid: 32 cells along each channel.
constexpr int cellBits = 5;
constexpr int cells = 1 << cellBits;

struct Colour
{
    uchar r, g, b;
};

// One deleter with an overload per handle type, so the same LiqPtr template serves all three.
struct LiqDeleter
{
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image *image) const { liq_image_destroy(image); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};

template <typename T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

// Smallest number of bits, at least 1, whose table holds that many colours: 5 colours need 3 bits
// (8 entries), 256 need 8.
int paletteBits(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

// Up to maxColours opaque colours for the picture, from an even sample of its rows.
std::vector<Colour> makePalette(const PixelRowSource &source, PixelRowSource::Layout layout,
                                int maxColours, QString *error)
{
    const int width = source.width();
    const int height = source.height();
    // A picture 4000 wide gives 250 rows; a small one gives all its rows, and a very wide one
    // still gives at least one.
    const int rows = int(std::clamp<qint64>(samplePixels / width, 1, height));
    std::vector<uchar> sample(size_t(rows) * size_t(width) * 4);
    std::vector<uchar> line(size_t(width) * size_t(PixelRowSource::bytesPerPixel(layout)));
    const bool alpha = layout == PixelRowSource::Layout::RGBA8;
    for (int i = 0; i < rows; ++i) {
        // Takes the middle row of each of `rows` equal slices: 250 rows out of 3000 are rows 6,
        // 18, 30 and so on. The product is formed in 64 bits because twice the square of a large
        // height overflows an int.
        const int y = int((qint64(2 * i + 1) * height) / (2 * qint64(rows)));
        source.readRow(y, layout, line.data());
        uchar *out = sample.data() + size_t(i) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const uchar *p = line.data() + size_t(x) * (alpha ? 4 : 3);
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
            // The transparent colour has its own entry; the rest of the palette is opaque.
            out[3] = 255;
        }
    }

    // libimagequant runs OpenMP regions; in this thread they stay on this thread, so that an
    // export on a busy machine does not spin a team of threads per core, and the palette does
    // not depend on how many there are.
    omp_set_num_threads(1);
    // The handles are declared in order of dependence, so they are destroyed in reverse: result,
    // image, then attributes.
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK) {
        *error = QStringLiteral("Palette quantiser could not be set up");
        return {};
    }
    // libimagequant keeps a pointer to the pixels instead of copying them, so `sample` has to
    // outlive this handle; being declared earlier, it does.
    LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), sample.data(), width, rows, 0));
    if (!image) {
        *error = QStringLiteral("Palette quantiser refused the image");
        return {};
    }
    liq_result *raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) {
        *error = QStringLiteral("No palette could be made for the image");
        return {};
    }
    LiqPtr<liq_result> result(raw);
    const liq_palette *palette = liq_get_palette(result.get());
    std::vector<Colour> colours;
    // The palette belongs to the result handle and dies with it, hence the copy.
    for (unsigned i = 0; i < palette->count; ++i)
        colours.push_back(
            Colour{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    // An empty vector means failure to the caller, and the colour search needs at least one entry,
    // so a palette without colours becomes plain black.
    if (colours.empty())
        colours.push_back(Colour{0, 0, 0});
    return colours;
}

// Exact nearest-colour search through a coarse grid over the colour cube: each cell lists
// the palette entries that can be the nearest one for some colour inside it (their distance
// to the cell is no more than the farthest distance to the cell's best entry), so a lookup
// compares a handful of entries instead of all of them.
class NearestColour
{
public:
    // Each task fills the lists of one red slice, so no two threads write the same element and no
    // lock is needed.
    NearestColour(const std::vector<Colour> &palette, int threads) : m_palette(palette)
    {
        std::vector<std::vector<uchar>> lists(static_cast<size_t>(cellCount));
        ParallelWork::run(cells, threads, [&] {
            return [&](int r) {
                for (int g = 0; g < cells; ++g)
                    for (int b = 0; b < cells; ++b)
                        lists[cellIndex(r, g, b)] = candidates(r, g, b);
            };
        });
        // The lists are packed into one array: cell i owns the entries from m_offsets[i] up to
        // m_offsets[i + 1], and the extra last offset closes the last cell.
        m_offsets.resize(size_t(cellCount) + 1);
        for (size_t i = 0; i < lists.size(); ++i) {
            m_offsets[i] = quint32(m_entries.size());
            m_entries.insert(m_entries.end(), lists[i].begin(), lists[i].end());
        }
        m_offsets[size_t(cellCount)] = quint32(m_entries.size());
    }

    // Channels must lie in 0 to 255, or the cell index leaves the grid. A cell's list is never
    // empty, because the entry that set its bound passes its own test, so reading the first entry
    // is valid. On equal distances the lower palette index wins.
    int find(int r, int g, int b) const
    {
        const size_t cell = cellIndex(r >> shift, g >> shift, b >> shift);
        const uchar *entry = m_entries.data() + m_offsets[cell];
        const uchar *end = m_entries.data() + m_offsets[cell + 1];
        int best = *entry;
        int bestDistance = std::numeric_limits<int>::max();
        for (; entry < end; ++entry) {
            const Colour &c = m_palette[*entry];
            const int dr = r - c.r, dg = g - c.g, db = b - c.b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = *entry;
            }
        }
        return best;
    }

private:
    static constexpr int shift = 8 - cellBits;
    static constexpr int cellCount = cells * cells * cells;

    static size_t cellIndex(int r, int g, int b)
    {
        return (size_t(r) * cells + size_t(g)) * cells + size_t(b);
    }

    // Squared distances from a colour channel value to the nearest and farthest point of a cell.
    static int nearSquare(int v, int low, int high)
    {
        const int d = v < low ? low - v : v > high ? v - high : 0;
        return d * d;
    }
    static int farSquare(int v, int low, int high)
    {
        const int d = std::max(std::abs(v - low), std::abs(v - high));
        return d * d;
    }

    // Every colour in the cell lies within `bound` of one particular entry, so an entry whose
    // nearest point is farther than that cannot win. For the cell covering 0 to 7 in each channel,
    // black gives a bound of 3 * 49 = 147; (20, 0, 0) is at least 13 * 13 = 169 away and is left
    // out, while (10, 10, 10) at 27 stays.
    std::vector<uchar> candidates(int r, int g, int b) const
    {
        const int lr = r << shift, lg = g << shift, lb = b << shift;
        const int hr = lr + (1 << shift) - 1, hg = lg + (1 << shift) - 1,
                  hb = lb + (1 << shift) - 1;
        int bound = std::numeric_limits<int>::max();
        for (const Colour &c : m_palette)
            bound = std::min(bound, farSquare(c.r, lr, hr) + farSquare(c.g, lg, hg) +
                                        farSquare(c.b, lb, hb));
        std::vector<uchar> list;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const Colour &c = m_palette[i];
            if (nearSquare(c.r, lr, hr) + nearSquare(c.g, lg, hg) + nearSquare(c.b, lb, hb) <=
                bound)
                list.push_back(uchar(i));
        }
        return list;
    }

    // Held by reference: the palette must outlive the search and keep its order, since the lists
    // store indices into it.
    const std::vector<Colour> &m_palette;
    std::vector<quint32> m_offsets;
    std::vector<uchar> m_entries;
};

// The part of a pixel's error passed on to its neighbours: seven eighths, and at most
// a few levels, so that grain and hard edges do not drag streaks of wrong colour behind them.
inline int carried(int error)
{
    // An error of 5 passes on 4 and -5 passes on -4, as the division truncates towards zero; an
    // error of 40 would give 35 and is cut to 8.
    return std::clamp(error * 7 / 8, -8, 8);
}

// Maps and compresses one band at a time, reusing its buffers from band to band. Because map()
// writes to them, one mapper must not serve two threads at once.
class BandMapper
{
public:
    BandMapper(const PixelRowSource &source, PixelRowSource::Layout layout,
               const std::vector<Colour> &palette, const NearestColour &nearest,
               int transparentIndex, int minCodeSize, int bands)
        : m_source(source), m_layout(layout), m_palette(palette), m_nearest(nearest),
          m_transparent(transparentIndex), m_minCodeSize(minCodeSize), m_bands(bands),
          m_channels(PixelRowSource::bytesPerPixel(layout))
    {
        const size_t w = size_t(source.width());
        m_line.resize(w * size_t(m_channels));
        // One spare slot at each end lets the first and last pixel pass errors sideways without a
        // bounds test; what lands there is not read.
        m_errors[0].resize((w + 2) * 3);
        m_errors[1].resize((w + 2) * 3);
    }

    LzwEncoder::Bits map(int band)
    {
        const int width = m_source.width();
        const int first = band * bandRows;
        const int end = std::min(m_source.height(), first + bandRows);
        m_indices.resize(size_t(end - first) * size_t(width));
        // Clears what the previous band left, so that a band's pixels do not depend on which band
        // this mapper handled before.
        std::fill(m_errors[0].begin(), m_errors[0].end(), 0);
        for (int y = first; y < end; ++y) {
            // The two rows swap roles on every line. The one that becomes `next` still holds
            // errors already used, so it is cleared before anything is added.
            std::vector<int> &current = m_errors[(y - first) % 2];
            std::vector<int> &next = m_errors[(y - first + 1) % 2];
            std::fill(next.begin(), next.end(), 0);
            m_source.readRow(y, m_layout, m_line.data());
            uchar *out = m_indices.data() + size_t(y - first) * size_t(width);
            // Rows run alternately left to right and right to left, so errors are not pushed
            // towards the same side all the way down.
            const bool forward = (y % 2) == 0;
            const int step = forward ? 1 : -1;
            for (int i = 0; i < width; ++i) {
                const int x = forward ? i : width - 1 - i;
                const uchar *p = m_line.data() + size_t(x) * size_t(m_channels);
                // Less than half opaque counts as transparent. Such a pixel drops the error it
                // received and passes none on. Three-channel rows do not get here, so the index -1
                // used without alpha is not written.
                if (m_channels == 4 && p[3] < 128) {
                    out[x] = uchar(m_transparent);
                    continue;
                }
                // Errors are kept in sixteenths; slot x + 1 is pixel x.
                int *e = current.data() + size_t(x + 1) * 3;
                // Adding 8 before the shift rounds to the nearest level: 56 sixteenths (3.5)
                // become 4. The clamp also keeps the value inside the range the grid search
                // accepts.
                const int r = std::clamp(p[0] + ((e[0] + 8) >> 4), 0, 255);
                const int g = std::clamp(p[1] + ((e[1] + 8) >> 4), 0, 255);
                const int b = std::clamp(p[2] + ((e[2] + 8) >> 4), 0, 255);
                const int index = m_nearest.find(r, g, b);
                out[x] = uchar(index);
                const Colour &q = m_palette[size_t(index)];
                const int er = carried(r - q.r), eg = carried(g - q.g), eb = carried(b - q.b);
                int *ahead = e + 3 * step;
                int *below = next.data() + size_t(x + 1) * 3;
                int *belowAhead = below + 3 * step;
                int *belowBehind = below - 3 * step;
                // Floyd-Steinberg weights: 7 ahead, 3 below behind, 5 below and 1 below ahead add
                // up to 16, so the carried error is shared out in full without dividing here.
                // `step` mirrors the pattern on rows that run right to left.
                ahead[0] += er * 7, ahead[1] += eg * 7, ahead[2] += eb * 7;
                belowBehind[0] += er * 3, belowBehind[1] += eg * 3, belowBehind[2] += eb * 3;
                below[0] += er * 5, below[1] += eg * 5, below[2] += eb * 5;
                belowAhead[0] += er, belowAhead[1] += eg, belowAhead[2] += eb;
            }
        }
        // The flags mark the first and last run, since the runs of all bands are joined into one
        // LZW stream.
        return m_lzw.compressGifRun(m_indices.data(), m_indices.size(), m_minCodeSize, band == 0,
                                    band == m_bands - 1);
    }

private:
    const PixelRowSource &m_source;
    PixelRowSource::Layout m_layout;
    const std::vector<Colour> &m_palette;
    const NearestColour &m_nearest;
    int m_transparent;
    int m_minCodeSize;
    int m_bands;
    int m_channels;
    std::vector<uchar> m_line;
    std::vector<int> m_errors[2];
    std::vector<uchar> m_indices;
    LzwEncoder m_lzw;
};

// Low byte first, as GIF stores its numbers: 300 becomes 0x2c, 0x01.
void putLittleEndian16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

QByteArray encode(const QImage &image, int threads, QString *errorString)
{
    if (image.isNull())
        return fail(errorString, QStringLiteral("No image to write"));
    // Width and height are stored in 16 bits each.
    if (image.width() > 65535 || image.height() > 65535)
        return fail(errorString, QStringLiteral("Image too large for GIF (%1 x %2, at most 65535)")
                                     .arg(image.width())
                                     .arg(image.height()));

    const PixelRowSource source(image);
    const PixelRowSource::Layout layout =
        source.hasAlpha() ? PixelRowSource::Layout::RGBA8 : PixelRowSource::Layout::RGB8;
    QString error;
    // With alpha one of the 256 possible indices is held back for the transparent entry.
    const std::vector<Colour> palette =
        makePalette(source, layout, source.hasAlpha() ? 255 : 256, &error);
    if (palette.empty())
        return fail(errorString, error);
    // The transparent entry sits right after the last opaque colour, so it is 255 at most and
    // still fits a byte.
    const int transparentIndex = source.hasAlpha() ? int(palette.size()) : -1;
    const int entries = int(palette.size()) + (transparentIndex >= 0 ? 1 : 0);
    const int bits = paletteBits(std::max(2, entries));
    // GIF allows no LZW code size below 2, even for a two-colour table. Five colours plus
    // transparency make 6 entries, so 3 bits for both; a single colour gives a 1-bit table but a
    // code size of 2.
    const int minCodeSize = std::max(2, bits);
    const NearestColour nearest(palette, threads);

    // Rounded up, so the last band may be short: 1000 rows make 15 bands of 64 and one of 40.
    const int bands = (source.height() + bandRows - 1) / bandRows;
    // One slot per band: workers may finish in any order without a lock, and the runs still come
    // out from top to bottom.
    std::vector<LzwEncoder::Bits> runs(static_cast<size_t>(bands));
    ParallelWork::run(bands, threads, [&] {
        auto mapper = std::make_shared<BandMapper>(source, layout, palette, nearest,
                                                   transparentIndex, minCodeSize, bands);
        return [mapper, &runs](int band) { runs[size_t(band)] = mapper->map(band); };
    });
    LzwEncoder::Bits stream;
    quint64 total = 0;
    // Lengths are in bits, as a run need not end on a byte boundary: runs of 13 and 6 bits share 3
    // bytes.
    for (const LzwEncoder::Bits &run : runs)
        total += run.count;
    stream.bytes.reserve(size_t((total + 7) / 8));
    for (LzwEncoder::Bits &run : runs) {
        stream.append(run);
        // Frees each run once it is appended, so the compressed data is not held twice until the
        // end.
        run = LzwEncoder::Bits();
    }

    QByteArray out;
    // Room for a length byte per 255 bytes of data, plus 1024 for the headers and a colour table
    // of at most 768 bytes.
    out.reserve(qsizetype(stream.bytes.size() + stream.bytes.size() / 255 + 1024));
    // The transparency block written below exists only since the 89a version.
    out.append(transparentIndex >= 0 ? "GIF89a" : "GIF87a", 6);
    putLittleEndian16(out, source.width());
    putLittleEndian16(out, source.height());
    // Both size fields hold bits - 1, so 3 bits give 0xa2, a table of 8 entries.
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
    out.append('\0');                                        // background
    out.append('\0');                                        // aspect
    // The table must have the full announced length, so the slots after the palette, the
    // transparent one included, are filled with black.
    for (int i = 0; i < (1 << bits); ++i) {
        const Colour c = i < int(palette.size()) ? palette[size_t(i)] : Colour{0, 0, 0};
        out.append(char(c.r));
        out.append(char(c.g));
        out.append(char(c.b));
    }
    if (transparentIndex >= 0) {
        // Graphic control extension: 4 bytes of content, with the flag for a transparent colour
        // set, no delay, and then the index itself.
        const char control[] = {'\x21', '\xf9', '\x04', '\x01', '\0', '\0', char(transparentIndex),
                                '\0'};
        out.append(control, sizeof control);
    }
    out.append(',');
    putLittleEndian16(out, 0);
    putLittleEndian16(out, 0);
    putLittleEndian16(out, source.width());
    putLittleEndian16(out, source.height());
    out.append('\0'); // no local table, not interlaced
    out.append(char(minCodeSize));
    const char *data = reinterpret_cast<const char *>(stream.bytes.data());
    const size_t size = stream.bytes.size();
    // Image data goes out in blocks of at most 255 bytes, each behind its length: 600 bytes become
    // 255, 255 and 90. A length of zero would end the data, and the loop does not produce one.
    for (size_t at = 0; at < size; at += 255) {
        const size_t block = std::min<size_t>(255, size - at);
        out.append(char(block));
        out.append(data + at, qsizetype(block));
    }
    out.append('\0'); // end of the image data
    out.append(';');
    return out;
}

} // namespace GifEncoder
