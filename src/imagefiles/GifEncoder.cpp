/*
 * Turns a picture into a single-frame GIF: a palette is quantised from sampled rows, strips of 64
 * rows are dithered onto it and LZW-compressed apart, and the bit runs are joined into one code
 * stream. The palette has to exist before a strip is mapped, because the code size, the
 * transparent index and the nearest-colour grid come from it. A whole picture goes through
 * fromPicture() and encode(), which hold the runs until the file is assembled. A streamed one goes
 * through makePalette(), streamInto(), compress() for each strip and finishStream(), and runs
 * finished early wait under the mutex for their turn.
 */
#include "imagefiles/GifEncoder.h"

#include "effects/ParallelWork.h"
#include "imagefiles/LzwEncoder.h"
#include "imagefiles/PixelRowSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <libimagequant.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <omp.h>
#include <optional>
#include <vector>

namespace GifEncoder {

namespace {

// Pixels the palette is made from: a few runs of rows spread over the picture hold its colours
// well enough, at a fraction of the cost of a histogram of every pixel.
constexpr qint64 samplePixels = 1'000'000;
constexpr int sampleRuns = 16;
// Rows in a strip. Dithering errors and the LZW dictionary restart at each strip, so another value
// changes the bytes of the file, not only its speed.
constexpr int bandRows = 64;
// The nearest-colour grid: 32 cells along each channel.
constexpr int cellBits = 5;
// 32 cells a channel make 32768 in all, each 8 levels wide.
constexpr int cells = 1 << cellBits;

struct Colour
{
    uchar r, g, b;
};

// One deleter overloaded for the three libimagequant handles, so that LiqPtr works for each of
// them and the early returns in quantise() free what was made so far.
struct LiqDeleter
{
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image *image) const { liq_image_destroy(image); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};

template <typename T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Row y of the picture in the encoder's layout (RGB8, or RGBA8 with alpha).
using RowFetch = std::function<void(int y, uchar *out)>;

// Gives back the empty array that stands for failure, so a caller can report and return in one
// statement. errorString may be null.
QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

// The smallest table size, as a power of two, that holds `colours` entries, and at least 1: 5
// colours give 3 bits, 256 give 8.
int paletteBits(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    return bits;
}

// Up to maxColours opaque colours from `rows` sample rows, fetched by index.
std::vector<Colour> quantise(int width, int rows, bool alpha, const RowFetch &sampleRow,
                             int maxColours, QString *error)
{
    // The sampled rows are stacked without gaps into one small RGBA picture, whichever layout they
    // are fetched in, because the quantiser takes four bytes a pixel.
    std::vector<uchar> sample(size_t(rows) * size_t(width) * 4);
    std::vector<uchar> line(size_t(width) * (alpha ? 4 : 3));
    for (int i = 0; i < rows; ++i) {
        sampleRow(i, line.data());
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
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK) {
        *error = QStringLiteral("Palette quantiser could not be set up");
        return {};
    }
    // libimagequant reads `sample` in place, so the buffer has to outlive this handle. The last
    // argument, 0, selects the library's default gamma.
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
    // Ownership is taken only once the call is known to have succeeded. The palette read next
    // belongs to this result, so its entries are copied out before the function returns.
    LiqPtr<liq_result> result(raw);
    const liq_palette *palette = liq_get_palette(result.get());
    std::vector<Colour> colours;
    for (unsigned i = 0; i < palette->count; ++i)
        colours.push_back(
            Colour{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    // makePalette() takes an empty vector for a failure, and find() needs at least one entry, so a
    // palette without entries becomes a single black.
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
    // Builds the cell lists in parallel by red slice: each job writes only the cells of its own r,
    // so no lock is needed. They are then laid end to end in one array, which keeps a lookup
    // within two flat vectors.
    NearestColour(std::vector<Colour> palette, int threads) : m_palette(std::move(palette))
    {
        std::vector<std::vector<uchar>> lists(static_cast<size_t>(cellCount));
        ParallelWork::run(cells, threads, [&] {
            return [&](int r) {
                for (int g = 0; g < cells; ++g)
                    for (int b = 0; b < cells; ++b)
                        lists[cellIndex(r, g, b)] = candidates(r, g, b);
            };
        });
        // One offset more than there are cells, so that find() can read the end of the last cell's
        // list as m_offsets[cell + 1] like that of any other.
        m_offsets.resize(size_t(cellCount) + 1);
        for (size_t i = 0; i < lists.size(); ++i) {
            m_offsets[i] = quint32(m_entries.size());
            m_entries.insert(m_entries.end(), lists[i].begin(), lists[i].end());
        }
        m_offsets[size_t(cellCount)] = quint32(m_entries.size());
    }

    // Channels must lie in 0..255. The top five bits of each pick the cell, so r = 200 falls in
    // red cell 25, and only that cell's candidates are compared. Entries are listed in palette
    // order and the comparison is strict, so of two equally near colours the lower index wins and
    // the result does not depend on threads.
    int find(int r, int g, int b) const
    {
        const size_t cell = cellIndex(r >> shift, g >> shift, b >> shift);
        const uchar *entry = m_entries.data() + m_offsets[cell];
        const uchar *end = m_entries.data() + m_offsets[cell + 1];
        // Reading the first entry is sound because no list is empty: the entry that sets the bound
        // in candidates() is at least as near to the cell as it is far, so it passes its own test.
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

    const Colour &colour(int index) const { return m_palette[size_t(index)]; }

private:
    static constexpr int shift = 8 - cellBits;
    static constexpr int cellCount = cells * cells * cells;

    // Blue varies fastest: cell (1, 2, 3) is (1 * 32 + 2) * 32 + 3 = 1091. The constructor and
    // find() must share this order.
    static size_t cellIndex(int r, int g, int b)
    {
        return (size_t(r) * cells + size_t(g)) * cells + size_t(b);
    }

    // Squared distances from a colour channel value to the nearest and farthest point of a cell.
    static int nearSquare(int v, int low, int high)
    {
        // Zero when the value lies within the cell's range. For v = 50 and a cell of 40..47 the
        // distance is 3, squared 9.
        const int d = v < low ? low - v : v > high ? v - high : 0;
        return d * d;
    }
    static int farSquare(int v, int low, int high)
    {
        // The farthest point is one of the two ends: for v = 50 and 40..47 it is 40, at distance
        // 10, squared 100.
        const int d = std::max(std::abs(v - low), std::abs(v - high));
        return d * d;
    }

    // An entry is left out only when even its nearest point of the cell is farther than the best
    // entry's farthest one, since it then loses for each colour inside. Ties stay in. Indices fit
    // a byte because the palette has at most 256 entries.
    std::vector<uchar> candidates(int r, int g, int b) const
    {
        // Both ends are inclusive: r = 5 covers the values 40 to 47.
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

    std::vector<Colour> m_palette;
    // Cell i owns m_entries from m_offsets[i] up to, but not including, m_offsets[i + 1].
    std::vector<quint32> m_offsets;
    std::vector<uchar> m_entries;
};

// The part of a pixel's error passed on to its neighbours: seven eighths, and at most
// a few levels, so that grain and hard edges do not drag streaks of wrong colour behind them.
inline int carried(int error)
{
    // The division truncates towards zero, so an error of 1 or -1 is dropped, 5 passes on 4, and
    // 20 gives 17, which is cut to 8.
    return std::clamp(error * 7 / 8, -8, 8);
}

// The GIF's bits joined into the image data's sub-blocks of at most 255 bytes.
class BlockWriter
{
public:
    // Keeps a reference, so `out` must stay where it is for as long as the writer lives.
    explicit BlockWriter(QByteArray &out) : m_out(out) {}

    // A run may end in the middle of a byte, and the next one continues from that bit, lowest bits
    // first. Between calls 0 to 7 bits are pending. With 3 pending, a run of 13 bits puts one byte
    // in the loop, then its last 5 join the 3 left over to fill a second.
    void add(const LzwEncoder::Bits &bits)
    {
        const size_t whole = size_t(bits.count / 8);
        const unsigned rest = unsigned(bits.count % 8);
        for (size_t i = 0; i < whole; ++i) {
            // Eight bits go in and eight come out, so m_pendingBits stays the same through this
            // loop.
            m_pending |= unsigned(bits.bytes[i]) << m_pendingBits;
            put(uchar(m_pending));
            m_pending >>= 8;
        }
        if (rest > 0) {
            // The mask drops whatever lies above the run's last bit, which would otherwise be
            // mixed into the first code of the next run.
            m_pending |= (unsigned(bits.bytes[whole]) & ((1u << rest) - 1u)) << m_pendingBits;
            m_pendingBits += rest;
            if (m_pendingBits >= 8) {
                put(uchar(m_pending));
                m_pending >>= 8;
                m_pendingBits -= 8;
            }
        }
    }

    // Pads the last byte with zero bits and writes the final, shorter sub-block. To be called
    // once, after the last run; the terminator is left to tail().
    void finish()
    {
        if (m_pendingBits > 0)
            put(uchar(m_pending));
        m_pending = 0;
        m_pendingBits = 0;
        flush();
    }

private:
    void put(uchar byte)
    {
        m_block[m_filled++] = char(byte);
        if (m_filled == 255)
            flush();
    }
    void flush()
    {
        // A sub-block of length zero marks the end of the image data in a GIF, so an empty one
        // must not be written here.
        if (m_filled == 0)
            return;
        m_out.append(char(m_filled));
        m_out.append(m_block, m_filled);
        m_filled = 0;
    }

    QByteArray &m_out;
    char m_block[255];
    int m_filled = 0;
    unsigned m_pending = 0;
    unsigned m_pendingBits = 0;
};

// Low byte first, as GIF stores its sizes: 300 becomes 0x2c 0x01. Only the low 16 bits of the
// value are kept.
void putLittleEndian16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

} // namespace

// State shared by the threads that make strips. The size and palette fields are set beforehand and
// only read while mapping; the streaming fields that change from strip to strip do so under the
// mutex.
struct StripStore::Private
{
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_RGB32;
    bool alpha = false;
    // Empty until makePalette() succeeds; encode() and streamInto() test it to learn whether there
    // is a palette.
    std::optional<NearestColour> nearest;
    int paletteSize = 0;
    // The entry just after the opaque colours, or -1 for a picture without alpha.
    int transparentIndex = -1;
    int bits = 1;
    // GIF allows no code size below 2, so this can exceed `bits` when the palette has only two
    // entries.
    int minCodeSize = 2;
    int strips = 0;
    // One slot for each strip, filled by the thread that made it, so no lock is needed. The order
    // of the slots, not of completion, decides the order in the file.
    std::vector<LzwEncoder::Bits> runs;

    // Streamed: where the file goes, the next strip it takes, those made ahead of it, and the
    // sub-blocks made from the strips taken but not yet written.
    WriteAt writeAt;
    std::mutex mutex;
    int nextStrip = 0;
    qint64 offset = 0;
    // Runs that finished before an earlier strip, keyed by strip number.
    std::map<int, LzwEncoder::Bits> waiting;
    size_t waitingBytes = 0;
    size_t mostWaiting = 0;
    QByteArray blockBytes;
    std::optional<BlockWriter> streamBlocks;
    // Stays set after the first failed write. Later strips are still taken in order but no longer
    // written, and finishStream() reports the failure.
    bool refused = false;

    // The strip count rounds up, so 130 rows make 3 strips, the last of 2 rows. `runs` is sized
    // from `strips`, which works because `strips` is declared before it.
    Private(QSize size, bool hasAlpha)
        : width(size.width()), height(size.height()), alpha(hasAlpha),
          strips((size.height() + bandRows - 1) / bandRows), runs(size_t(strips))
    {
    }

    int channels() const { return alpha ? 4 : 3; }
    PixelRowSource::Layout layout() const
    {
        return alpha ? PixelRowSource::Layout::RGBA8 : PixelRowSource::Layout::RGB8;
    }

    bool makePalette(const RowFetch &sampleRow, int rows, QString *error)
    {
        // With alpha one of the 256 indices is kept back for transparency.
        std::vector<Colour> palette =
            quantise(width, rows, alpha, sampleRow, alpha ? 255 : 256, error);
        if (palette.empty())
            return false;
        paletteSize = int(palette.size());
        transparentIndex = alpha ? paletteSize : -1;
        // The transparent entry counts too: 16 colours and transparency are 17 entries, so 5 bits
        // and a table of 32.
        bits = paletteBits(std::max(2, paletteSize + (alpha ? 1 : 0)));
        minCodeSize = std::max(2, bits);
        // Comes after the size has been read, because the palette is moved away here.
        nearest.emplace(std::move(palette), 0);
        return true;
    }

    // Strip `strip` mapped onto the palette and compressed.
    void map(int strip, const RowFetch &fetch, Scratch &s)
    {
        // Strip 2 of a picture 150 rows high covers rows 128 to 149; the last strip may be short.
        const int first = strip * bandRows;
        const int end = std::min(height, first + bandRows);
        const int n = channels();
        const size_t w = size_t(width);
        s.line.resize(w * size_t(n));
        // A spare slot at either end takes the errors pushed past the picture's edge, so the inner
        // loop needs no edge test. The scratch still holds the previous strip's errors; this
        // buffer is cleared here because the first row reads it, the other at the top of the row
        // loop.
        s.errors[0].assign((w + 2) * 3, 0);
        s.errors[1].resize((w + 2) * 3);
        s.indices.resize(size_t(end - first) * w);
        for (int y = first; y < end; ++y) {
            // The two error rows swap roles on each row: what was `next` becomes `current`, and
            // the older one is cleared for reuse.
            std::vector<int> &current = s.errors[(y - first) % 2];
            std::vector<int> &next = s.errors[(y - first + 1) % 2];
            std::fill(next.begin(), next.end(), 0);
            fetch(y, s.line.data());
            uchar *out = s.indices.data() + size_t(y - first) * w;
            // Even rows run left to right and odd ones back, so that errors do not drift to one
            // side. A strip has an even number of rows before it, so each starts forward.
            const bool forward = (y % 2) == 0;
            const int step = forward ? 1 : -1;
            for (int i = 0; i < width; ++i) {
                const int x = forward ? i : width - 1 - i;
                const uchar *p = s.line.data() + size_t(x) * size_t(n);
                // A transparent pixel takes no part in the dithering: the error that reached it is
                // dropped and it passes none on.
                if (n == 4 && p[3] < 128) {
                    out[x] = uchar(transparentIndex);
                    continue;
                }
                // Errors are kept in sixteenths; slot x + 1 is pixel x.
                int *e = current.data() + size_t(x + 1) * 3;
                // Adding 8 before the shift rounds sixteenths to the nearest level: 20 adds 1 and
                // -20 takes away 1. The clamp also keeps the value in the range find() needs.
                const int r = std::clamp(p[0] + ((e[0] + 8) >> 4), 0, 255);
                const int g = std::clamp(p[1] + ((e[1] + 8) >> 4), 0, 255);
                const int b = std::clamp(p[2] + ((e[2] + 8) >> 4), 0, 255);
                const int index = nearest->find(r, g, b);
                out[x] = uchar(index);
                const Colour &q = nearest->colour(index);
                const int er = carried(r - q.r), eg = carried(g - q.g), eb = carried(b - q.b);
                // The weights 7, 3, 5 and 1 sum to the 16 parts errors are kept in: a carried
                // error of 8 spreads as 56, 24, 40 and 8, together 128. `step` mirrors the pattern
                // on rows that run backwards.
                int *ahead = e + 3 * step;
                int *below = next.data() + size_t(x + 1) * 3;
                int *belowAhead = below + 3 * step;
                int *belowBehind = below - 3 * step;
                ahead[0] += er * 7, ahead[1] += eg * 7, ahead[2] += eb * 7;
                belowBehind[0] += er * 3, belowBehind[1] += eg * 3, belowBehind[2] += eb * 3;
                below[0] += er * 5, below[1] += eg * 5, below[2] += eb * 5;
                belowAhead[0] += er, belowAhead[1] += eg, belowAhead[2] += eb;
            }
        }
        // The flags tell the encoder which run is the first and which the last of the stream; a
        // picture of a single strip sets both.
        LzwEncoder::Bits run = s.lzw.compressGifRun(s.indices.data(), s.indices.size(), minCodeSize,
                                                    strip == 0, strip == strips - 1);
        // Read without the lock, so streamInto() must have returned before the first strip is
        // mapped.
        if (writeAt)
            deliver(strip, std::move(run));
        else
            runs[size_t(strip)] = std::move(run);
    }

    // With the mutex held: the run into the sub-blocks, the whole ones made into the file.
    void write(LzwEncoder::Bits &run)
    {
        // Only full sub-blocks reach blockBytes; a short run may leave it empty, with its bytes
        // held in the writer until a later run completes the block.
        streamBlocks->add(run);
        run = LzwEncoder::Bits();
        if (!refused && !blockBytes.isEmpty())
            refused = !writeAt(offset, blockBytes.constData(), size_t(blockBytes.size()));
        offset += blockBytes.size();
        blockBytes.clear();
        // Moves on even after a refused write, so that the waiting runs are still drained and
        // freed.
        ++nextStrip;
    }
    // Strips finishing in the order 1, 2, 0 leave 1 and 2 waiting; 0 is then written and takes
    // both along. The lock is held during the writes, so they happen one at a time and in file
    // order.
    void deliver(int strip, LzwEncoder::Bits run)
    {
        std::lock_guard lock(mutex);
        if (strip != nextStrip) {
            waitingBytes += run.bytes.size();
            mostWaiting = std::max(mostWaiting, waitingBytes);
            waiting.emplace(strip, std::move(run));
            return;
        }
        write(run);
        for (auto it = waiting.find(nextStrip); it != waiting.end(); it = waiting.find(nextStrip)) {
            // Must come before write(), which empties the run and with it the size to subtract.
            waitingBytes -= it->second.bytes.size();
            write(it->second);
            waiting.erase(it);
        }
    }

    // The file; the strips are given up as it takes them.
    QByteArray file()
    {
        // Runs are counted in bits, since they are joined without padding; rounding each up to
        // bytes would overstate the size.
        quint64 total = 0;
        for (const LzwEncoder::Bits &run : runs)
            total += run.count;
        const quint64 dataBytes = (total + 7) / 8;
        // Room for the data, a length byte for each 255 of it, and the rest: the head is at most
        // 800 bytes, 768 of them the palette.
        QByteArray out = head(qsizetype(dataBytes + dataBytes / 255 + 1024));
        BlockWriter blocks(out);
        for (LzwEncoder::Bits &run : runs) {
            blocks.add(run);
            run = LzwEncoder::Bits();
        }
        blocks.finish();
        out.append(tail());
        return out;
    }

    // The file up to its image data: the header, the palette, the image's descriptor.
    QByteArray head(qsizetype reserve = 0) const
    {
        QByteArray out;
        out.reserve(reserve);
        // Transparency needs the graphic control extension, which came with GIF89a.
        out.append(alpha ? "GIF89a" : "GIF87a", 6);
        putLittleEndian16(out, width);
        putLittleEndian16(out, height);
        // Both size fields hold bits - 1, so a palette of 256 colours gives 0xf7.
        out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
        out.append('\0');                                        // background
        out.append('\0');                                        // aspect
        // The table must have exactly 1 << bits entries, so the transparent entry and the unused
        // ones are filled with black: 200 colours are followed by 56 of these.
        for (int i = 0; i < (1 << bits); ++i) {
            const Colour c = i < paletteSize ? nearest->colour(i) : Colour{0, 0, 0};
            out.append(char(c.r));
            out.append(char(c.g));
            out.append(char(c.b));
        }
        if (transparentIndex >= 0) {
            // The graphic control extension names the transparent index and applies to the image
            // after it, so it goes ahead of the descriptor.
            const char control[] = {
                '\x21', '\xf9', '\x04', '\x01', '\0', '\0', char(transparentIndex), '\0'};
            out.append(control, sizeof control);
        }
        out.append(',');
        putLittleEndian16(out, 0);
        putLittleEndian16(out, 0);
        putLittleEndian16(out, width);
        putLittleEndian16(out, height);
        out.append('\0'); // no local table, not interlaced
        // The first byte of the image data; the sub-blocks must follow it directly.
        out.append(char(minCodeSize));
        return out;
    }

    static QByteArray tail()
    {
        QByteArray out;
        out.append('\0'); // end of the image data
        out.append(';');
        return out;
    }
};

// A picture of 4000 x 3000 allows 250 rows, so 16 runs of 15, 240 in all; the first is centred on
// row 93 and takes rows 86 to 100. One of 1000 x 800 stays under the limit and gives all its rows.
// A height of zero gives none.
std::vector<int> paletteRows(QSize size)
{
    const int width = std::max(1, size.width());
    const int height = std::max(0, size.height());
    const int rows = int(std::clamp<qint64>(samplePixels / width, 1, std::max(1, height)));
    std::vector<int> chosen;
    if (rows >= height) {
        for (int y = 0; y < height; ++y)
            chosen.push_back(y);
        return chosen;
    }
    // No more runs than rows, so that perRun is at least 1.
    const int runs = std::min(sampleRuns, rows);
    const int perRun = rows / runs;
    for (int i = 0; i < runs; ++i) {
        const int centre = int((qint64(2 * i + 1) * height) / (2 * qint64(runs)));
        // Keeps the whole run inside the picture. The test below it keeps the list ascending and
        // free of duplicates should neighbouring runs overlap.
        const int first = std::clamp(centre - perRun / 2, 0, height - perRun);
        for (int y = first; y < first + perRun; ++y)
            if (chosen.empty() || y > chosen.back())
                chosen.push_back(y);
    }
    return chosen;
}

QByteArray encode(const QImage &image, int threads, QString *errorString, int orientation)
{
    std::optional<StripStore> store =
        StripStore::fromPicture(image, threads, errorString, orientation);
    return store ? store->encode(errorString) : QByteArray();
}

std::optional<StripStore> StripStore::fromPicture(const QImage &image, int threads,
                                                  QString *errorString, int orientation)
{
    if (image.isNull()) {
        fail(errorString, QStringLiteral("No image to write"));
        return std::nullopt;
    }
    const PixelRowSource source(image, orientation);
    // The size is taken from the source, not the image, because an orientation may swap width and
    // height.
    const QSize size(source.width(), source.height());
    if (size.width() > 65535 || size.height() > 65535) {
        fail(errorString, QStringLiteral("Image too large for GIF (%1 x %2, at most 65535)")
                              .arg(size.width())
                              .arg(size.height()));
        return std::nullopt;
    }

    StripStore made(size, image.format());
    Private &store = *made.d;
    // From here on the alpha of this very image counts, which must be settled before layout() and
    // the palette are asked for.
    store.alpha = source.hasAlpha();
    const PixelRowSource::Layout layout = store.layout();
    const std::vector<int> sampled = paletteRows(size);
    QString error;
    // The quantiser asks for sample number i, which `sampled` turns into a row of the picture.
    if (!store.makePalette(
            [&](int i, uchar *out) { source.readRow(sampled[size_t(i)], layout, out); },
            int(sampled.size()), &error)) {
        fail(errorString, error);
        return std::nullopt;
    }
    const RowFetch fetch = [&](int y, uchar *out) { source.readRow(y, layout, out); };
    ParallelWork::run(store.strips, threads, [&] {
        // Each worker gets its own scratch; the shared pointer lets the returned function own it
        // and still be copied.
        auto scratch = std::make_shared<StripStore::Scratch>();
        return [scratch, &store, &fetch](int strip) { store.map(strip, fetch, *scratch); };
    });
    return made;
}

// No row exists yet, so a 1 x 1 image of the same format is asked whether there is alpha. Copies
// of a store share one Private.
StripStore::StripStore(QSize size, QImage::Format format)
    : d(std::make_shared<Private>(size, PixelRowSource(QImage(1, 1, format)).hasAlpha()))
{
    d->format = format;
}

bool StripStore::makePalette(const uchar *const *sampleRows, qsizetype bytesPerLine,
                             QString *errorString)
{
    const PixelRowSource::Layout layout = d->layout();
    QString error;
    const bool made = d->makePalette(
        [&](int i, uchar *out) {
            PixelRowSource::readLine(sampleRows[i], d->width, bytesPerLine, d->format, layout, out);
        },
        int(paletteRows(QSize(d->width, d->height)).size()), &error);
    if (!made && errorString)
        *errorString = error;
    return made;
}

int StripStore::rowsPerStrip() const
{
    return bandRows;
}

int StripStore::strips() const
{
    return d->strips;
}

// map() asks for rows by their number in the picture while `rows` starts at the strip, so in strip
// 2 row 130 is rows[2]. The palette must have been made before.
void StripStore::compress(int strip, const uchar *const *rows, qsizetype bytesPerLine,
                          Scratch &scratch)
{
    const int first = strip * bandRows;
    const PixelRowSource::Layout layout = d->layout();
    d->map(
        strip,
        [&](int y, uchar *out) {
            PixelRowSource::readLine(rows[y - first], d->width, bytesPerLine, d->format, layout,
                                     out);
        },
        scratch);
}

// Not for a store that streams, whose runs streamInto() has emptied.
QByteArray StripStore::encode(QString *errorString)
{
    if (!d->nearest)
        return fail(errorString, QStringLiteral("No palette was made for the image"));
    return d->file();
}

// The head is written before anything is stored, so after a refusal the store still collects its
// strips for encode().
bool StripStore::streamInto(WriteAt writeAt, QString *errorString)
{
    if (!d->nearest) {
        fail(errorString, QStringLiteral("No palette was made for the image"));
        return false;
    }
    const QByteArray head = d->head();
    if (!writeAt(0, head.constData(), size_t(head.size()))) {
        fail(errorString, QStringLiteral("GIF encoder: the file was refused"));
        return false;
    }
    d->writeAt = std::move(writeAt);
    // The image data starts right behind the head.
    d->offset = head.size();
    d->streamBlocks.emplace(d->blockBytes);
    d->runs.clear();
    return true;
}

bool StripStore::finishStream(QString *errorString)
{
    std::lock_guard lock(d->mutex);
    // nextStrip reaches `strips` only when each strip has been taken in order, so this also
    // catches a strip that was not made.
    if (d->nextStrip != d->strips || d->refused) {
        fail(errorString, QStringLiteral("GIF encoder: the file was refused"));
        return false;
    }
    // The last partial sub-block and the tail go out together in one final write.
    d->streamBlocks->finish();
    d->blockBytes.append(Private::tail());
    if (!d->writeAt(d->offset, d->blockBytes.constData(), size_t(d->blockBytes.size()))) {
        fail(errorString, QStringLiteral("GIF encoder: the file was refused"));
        return false;
    }
    return true;
}

// Stays 0 when the strips arrive in order; the run being written is not counted.
size_t StripStore::mostBytesWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->mostWaiting;
}

} // namespace GifEncoder
