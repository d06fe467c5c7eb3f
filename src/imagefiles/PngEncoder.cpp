/*
 * Cuts a picture into strips of rows, filters and deflates each apart, and lays the results end to
 * end as the IDAT chunks of one zlib stream. StripWriter makes a strip from rows it fetches;
 * encode() runs it over a finished image, while StripStore runs it as rows come in and either
 * holds the strips or passes them in order to a write callback. Each strip carries its own
 * Adler-32, and these are combined in picture order for the trailer. Both paths share the helpers
 * for head and trailer, and the strip bounds follow from size and layout, not from threads.
 */
#include "imagefiles/PngEncoder.h"

#include "effects/ParallelWork.h"
#include "imagefiles/IccRebuild.h"
#include "imagefiles/PixelAspect.h"
#include "imagefiles/PixelRowSource.h"
#include "imagefiles/PngPaeth.h"

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace PngEncoder {

namespace {

// The farthest back a deflate match can reach, and so the longest dictionary worth giving a strip.
constexpr size_t window = 32768;
// About a megabyte of filtered data per strip: enough to keep the deflate dictionary warm,
// small enough to spread over many cores.
constexpr size_t stripBytes = size_t(1) << 20;

QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

void putBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The CRC covers the type and the data but not the length, so it is taken from `start`, after the
// length has been appended, over size + 4 bytes.
void appendChunk(QByteArray &out, const char type[4], const char *data, size_t size)
{
    putBigEndian32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size)
        out.append(data, qsizetype(size));
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    putBigEndian32(out, quint32(crc));
}

// The predicted value of each filter type for sample i (a: left, b: above, c: above left).
template <int Filter> inline int predicted(int a, int b, int c)
{
    if constexpr (Filter == 1)
        return a;
    else if constexpr (Filter == 2)
        return b;
    else if constexpr (Filter == 3)
        return (a + b) >> 1;
    else if constexpr (Filter == 4)
        return pngPaeth(a, b, c);
    else
        return 0;
}

// Residuals wrap modulo 256, so a small negative step must count as small: 255 reads as -1 and
// costs 1, 200 reads as -56 and costs 56.
inline unsigned cost(int residual)
{
    return unsigned(std::abs(int(qint8(uchar(residual)))));
}

// Sum of the residuals' magnitudes as signed bytes for one filter, over one block of 64
// samples in every four (all of a short row): the choice needs an estimate, not the exact sum,
// and this quarter of the work is most of a row's filtering time. The first bpp samples have
// no left neighbours. Written without branches per sample so that the compiler vectorises it.
template <int Filter>
quint64 filterCost(const uchar *row, const uchar *above, size_t size, size_t bpp)
{
    constexpr size_t block = 64;
    const size_t head = std::min(bpp, size);
    quint64 sum = 0;
    for (size_t i = 0; i < head; ++i)
        sum += cost(row[i] - predicted<Filter>(0, above[i], 0));
    // With 1024 samples or more after the head, one block in four is summed: at bpp 3, samples 3
    // to 66, then 259 to 322. Shorter rows are summed in full. All five filters sample the same
    // places, so their sums stay comparable.
    const size_t stride = size - head >= 16 * block ? 4 * block : block;
    for (size_t start = head; start < size; start += stride) {
        const size_t end = std::min(size, start + block);
        unsigned part = 0;
        for (size_t i = start; i < end; ++i)
            part += cost(row[i] - predicted<Filter>(row[i - bpp], above[i], above[i - bpp]));
        sum += part;
    }
    return sum;
}

template <int Filter>
void applyFilter(const uchar *row, const uchar *above, size_t size, size_t bpp, uchar *out)
{
    const size_t head = std::min(bpp, size);
    for (size_t i = 0; i < head; ++i)
        out[i] = uchar(row[i] - predicted<Filter>(0, above[i], 0));
    for (size_t i = head; i < size; ++i)
        out[i] = uchar(row[i] - predicted<Filter>(row[i - bpp], above[i], above[i - bpp]));
}

// Filters one row (raw, with the raw row above, or null for the first row) into out: the
// filter byte, then the filtered samples. The filter is the one whose output has the smallest
// sum of absolute values as signed bytes (estimated on a sample of the row), the usual
// predictor of what deflates best.
void filterRow(const uchar *row, const uchar *above, size_t size, int bpp, uchar *out,
               std::vector<uchar> &zeros)
{
    // PNG filters take the row above the first as zeros. The buffer is only read after it is
    // filled, so it stays zero and is refilled just when a longer row needs it.
    if (!above) {
        if (zeros.size() < size)
            zeros.assign(size, 0);
        above = zeros.data();
    }
    const size_t step = size_t(bpp);
    const quint64 sums[5] = {
        filterCost<0>(row, above, size, step), filterCost<1>(row, above, size, step),
        filterCost<2>(row, above, size, step), filterCost<3>(row, above, size, step),
        filterCost<4>(row, above, size, step)};
    // min_element gives the first of equal sums, so a tie goes to the lower filter number and the
    // choice is repeatable: a row of zeros under a row of zeros costs 0 five times and gets filter
    // 0. Strips rely on this when they filter their dictionary rows again.
    const int filter = int(std::min_element(sums, sums + 5) - sums);
    out[0] = uchar(filter);
    switch (filter) {
    case 0:
        applyFilter<0>(row, above, size, step, out + 1);
        break;
    case 1:
        applyFilter<1>(row, above, size, step, out + 1);
        break;
    case 2:
        applyFilter<2>(row, above, size, step, out + 1);
        break;
    case 3:
        applyFilter<3>(row, above, size, step, out + 1);
        break;
    default:
        applyFilter<4>(row, above, size, step, out + 1);
        break;
    }
}

using Strip = StripStore::Strip;

// The filtered rows before a strip starting at row `first` that give its deflate dictionary
// (what the reader holds in its window when the strip's data begins).
int dictionaryRowsBefore(int first, size_t rowBytes)
{
    // The window divided by the filtered row size, rounded up, and one row more, capped by the
    // rows that exist. With 3000-byte rows: 35768 / 3001 = 11, plus 1 gives 12 rows, or 36012
    // bytes. Strip 0 has first = 0 and gets none.
    return int(std::min<size_t>(size_t(first), (window + rowBytes) / (rowBytes + 1) + 1));
}

// The rows before strip `index` that it reads: its dictionary's, and the one above them.
int rowsBeforeStrip(int index, int rowsPerStrip, size_t rowBytes)
{
    const int first = index * rowsPerStrip;
    const int dictionaryRows = dictionaryRowsBefore(first, rowBytes);
    // The first dictionary row needs its raw upper neighbour to be filtered, unless it is row 0.
    // With 3000-byte rows, strip 1 starts at row 349, its dictionary at row 337, and it reads 13
    // rows from row 336 on.
    return dictionaryRows + (first - dictionaryRows > 0 ? 1 : 0);
}

// A strip made in a scratch with room for its worst case, kept at its own size.
void keepAtOwnSize(Strip &kept, const Strip &made)
{
    kept.chunk.assign(made.chunk.begin(), made.chunk.end());
    kept.adler = made.adler;
    kept.rawSize = made.rawSize;
    kept.ok = made.ok;
}

// Row y of the picture in the strips' layout.
using RowFetch = std::function<void(int y, uchar *out)>;

// Makes strips one at a time in buffers borrowed from a Scratch. The scratch must outlive the
// writer, and no two threads may share one, as write() overwrites the buffers on each call.
class StripWriter
{
public:
    StripWriter(int width, int height, PixelRowSource::Layout layout, int rowsPerStrip, int strips,
                int level, StripStore::Scratch &scratch)
        : m_height(height), m_layout(layout), m_rowsPerStrip(rowsPerStrip), m_strips(strips),
          m_level(level), m_bpp(PixelRowSource::bytesPerPixel(layout)),
          m_rowBytes(size_t(width) * size_t(m_bpp)),
          m_deep(layout == PixelRowSource::Layout::RGB16 ||
                 layout == PixelRowSource::Layout::RGBA16),
          m_raw(scratch.raw), m_filtered(scratch.filtered), m_zeros(scratch.zeros)
    {
    }

    // Filters the dictionary rows and the strip's own rows in one run, then deflates only the
    // latter into a complete IDAT chunk. A zlib failure is reported through strip.ok, and the
    // chunk's contents then mean nothing.
    void write(int index, Strip &strip, const RowFetch &fetch)
    {
        const int height = m_height;
        const int first = index * m_rowsPerStrip;
        const int end = std::min(height, first + m_rowsPerStrip);
        // Rows before the strip, filtered the same way, give the deflate dictionary.
        const int from = first - dictionaryRowsBefore(first, m_rowBytes);
        const size_t filteredRow = m_rowBytes + 1;
        m_filtered.resize(size_t(end - from) * filteredRow);
        m_raw[0].resize(m_rowBytes);
        m_raw[1].resize(m_rowBytes);
        bool haveAbove = false;
        // The two raw buffers alternate. The loop puts its first row in m_raw[0] and looks for the
        // one above in m_raw[1], so row from - 1 has to go there.
        if (from > 0) {
            readRow(fetch, from - 1, m_raw[1].data());
            haveAbove = true;
        }
        for (int y = from; y < end; ++y) {
            uchar *row = m_raw[(y - from) % 2].data();
            const uchar *above = haveAbove ? m_raw[(y - from + 1) % 2].data() : nullptr;
            readRow(fetch, y, row);
            filterRow(row, above, m_rowBytes, m_bpp,
                      m_filtered.data() + size_t(y - from) * filteredRow, m_zeros);
            haveAbove = true;
        }
        // The strip's data begins after the dictionary rows. Those were filtered from the same raw
        // rows as in the strip before, so they match byte for byte what a decoder holds at this
        // point; a differing filter choice would make matches into the dictionary decode wrongly.
        const uchar *data = m_filtered.data() + size_t(first - from) * filteredRow;
        const size_t size = size_t(end - first) * filteredRow;
        strip.rawSize = size;
        // Started afresh at 1 for each strip, as adler32_combine() expects; rawSize is the length
        // it needs to join the sums.
        strip.adler = adler32_z(1, data, size);

        z_stream z{};
        // Negative window bits ask for raw deflate, with no zlib header or check value. The strips
        // share one header, written by hand in the first, and one check value, written in the
        // trailer.
        if (deflateInit2(&z, m_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            strip.ok = false;
            return;
        }
        // The dictionary is set before any input is deflated and is the last 32768 bytes ahead of
        // the strip: of 36012 available bytes the first 3244 are skipped.
        if (from < first) {
            const size_t available = size_t(first - from) * filteredRow;
            const size_t length = std::min(window, available);
            deflateSetDictionary(&z, m_filtered.data() + (available - length), uInt(length));
        }
        const bool firstStrip = index == 0;
        const bool lastStrip = index == m_strips - 1;
        // Room for the chunk's length and type, and in the first strip for the two bytes of the
        // zlib header, so that deflate writes straight into its final place.
        const size_t header = 8 + (firstStrip ? 2 : 0);
        // deflateBound() speaks of finishing in one call, while a sync flush adds an empty block,
        // hence the 16 spare bytes. The last 4 are kept from deflate through avail_out and hold
        // the CRC.
        strip.chunk.resize(header + deflateBound(&z, uLong(size)) + 16 + 4);
        uchar *out = strip.chunk.data() + header;
        z.next_in = const_cast<Bytef *>(data);
        z.avail_in = uInt(size);
        z.next_out = out;
        z.avail_out = uInt(strip.chunk.size() - header - 4);
        // Every strip but the last ends on a byte boundary, open for the next one's blocks.
        const int result = deflate(&z, lastStrip ? Z_FINISH : Z_SYNC_FLUSH);
        const size_t produced = size_t(z.next_out - out);
        deflateEnd(&z);
        // Finishing must report the stream's end and a sync flush plain success. Input left over
        // would mean the output ran out of room and the strip is cut short.
        if ((lastStrip && result != Z_STREAM_END) || (!lastStrip && result != Z_OK) ||
            z.avail_in != 0) {
            strip.ok = false;
            return;
        }
        // The zlib header belongs to the IDAT data, so it counts in the chunk's length and its
        // CRC.
        const size_t dataSize = produced + (firstStrip ? 2 : 0);
        uchar *chunk = strip.chunk.data();
        qToBigEndian(quint32(dataSize), chunk);
        std::memcpy(chunk + 4, "IDAT", 4);
        if (firstStrip) {
            chunk[8] = 0x78;
            chunk[9] = levelFlags();
        }
        const uLong crc = crc32_z(0, chunk + 4, dataSize + 4);
        qToBigEndian(quint32(crc), chunk + 8 + dataSize);
        strip.chunk.resize(8 + dataSize + 4);
    }

private:
    void readRow(const RowFetch &fetch, int y, uchar *out) const
    {
        fetch(y, out);
        // PNG stores 16-bit samples with the high byte first. The swap comes before filtering
        // because the filters work on bytes and must see them in file order.
        if (m_deep) {
            auto *samples = reinterpret_cast<quint16 *>(out);
            for (size_t i = 0, n = m_rowBytes / 2; i < n; ++i)
                samples[i] = qToBigEndian(samples[i]);
        }
    }

    // The zlib header's second byte: the level class and the check bits.
    uchar levelFlags() const
    {
        // The header's two bytes, read as one big-endian number, must be a multiple of 31. Level 4
        // is class 1, flags 64: 30720 + 64 leaves remainder 1, so 30 is added and the byte is 94,
        // with 30814 = 31 * 994.
        const int levelClass = m_level <= 1 ? 0 : m_level <= 5 ? 1 : m_level == 6 ? 2 : 3;
        int flags = levelClass << 6;
        flags += 31 - ((0x78 * 256 + flags) % 31);
        return uchar(flags);
    }

    int m_height;
    PixelRowSource::Layout m_layout;
    int m_rowsPerStrip;
    int m_strips;
    int m_level;
    int m_bpp;
    size_t m_rowBytes;
    bool m_deep;
    std::vector<uchar> (&m_raw)[2];
    std::vector<uchar> &m_filtered;
    std::vector<uchar> &m_zeros;
};

int rowsPerStripOf(size_t rowBytes, int height)
{
    // Rows of 3000 bytes give 1048576 / 3001 = 349 per strip. A row larger than a strip gives 0,
    // raised to 1, and a small picture is one strip. The height must be at least 1, or the clamp's
    // bounds would cross.
    return int(std::clamp<size_t>(stripBytes / (rowBytes + 1), 1, size_t(height)));
}

// The file before its pixels: the signature, the header, the colour profile and resolution.
QByteArray headOf(int width, int height, PixelRowSource::Layout layout, QSize dotsPerMeter,
                  const QByteArray &icc, qsizetype reserve = 0)
{
    QByteArray out;
    out.reserve(64 + icc.size() + reserve);
    out.append("\x89PNG\r\n\x1a\n", 8);

    char header[13];
    qToBigEndian(quint32(width), header);
    qToBigEndian(quint32(height), header + 4);
    const bool deep =
        layout == PixelRowSource::Layout::RGB16 || layout == PixelRowSource::Layout::RGBA16;
    const bool alpha =
        layout == PixelRowSource::Layout::RGBA8 || layout == PixelRowSource::Layout::RGBA16;
    header[8] = deep ? 16 : 8;
    // Colour type 6 is RGB with alpha and 2 is RGB; the three zeros after it are deflate, the
    // standard filter set and no interlacing.
    header[9] = alpha ? 6 : 2;
    header[10] = header[11] = header[12] = 0;
    appendChunk(out, "IHDR", header, 13);

    if (!icc.isEmpty()) {
        uLongf packedSize = compressBound(uLong(icc.size()));
        // The profile's name, the zero that ends it, and the compression method 0: 13 bytes ahead
        // of the packed profile.
        QByteArray payload("ICC profile\0\0", 13);
        const qsizetype at = payload.size();
        payload.resize(at + qsizetype(packedSize));
        // compress2() lowers packedSize to the bytes it really wrote, and the payload is cut to
        // that. If it fails, the chunk is left out and the file is made without a profile.
        if (compress2(reinterpret_cast<Bytef *>(payload.data() + at), &packedSize,
                      reinterpret_cast<const Bytef *>(icc.constData()), uLong(icc.size()),
                      Z_BEST_COMPRESSION) == Z_OK) {
            payload.resize(at + qsizetype(packedSize));
            appendChunk(out, "iCCP", payload.constData(), size_t(payload.size()));
        }
    }
    if (dotsPerMeter.width() > 0 && dotsPerMeter.height() > 0) {
        char physical[9];
        qToBigEndian(quint32(dotsPerMeter.width()), physical);
        qToBigEndian(quint32(dotsPerMeter.height()), physical + 4);
        physical[8] = 1; // metres
        appendChunk(out, "pHYs", physical, 9);
    } else if (const auto aspect = PixelAspect::unitless(dotsPerMeter)) {
        char physical[9];
        qToBigEndian(quint32(aspect->width()), physical);
        qToBigEndian(quint32(aspect->height()), physical + 4);
        physical[8] = 0; // no unit: the aspect only
        appendChunk(out, "pHYs", physical, 9);
    }
    return out;
}

// The file after its strips: the zlib stream's check value in an IDAT of its own, the end.
void appendTrailer(QByteArray &out, uLong adler)
{
    // The check value is known only once all strips are, which is why it gets its own chunk.
    // Readers take the data of consecutive IDAT chunks as one stream, so the split does not show.
    char trailer[4];
    qToBigEndian(quint32(adler), trailer);
    appendChunk(out, "IDAT", trailer, 4);
    appendChunk(out, "IEND", nullptr, 0);
}

// The file around the compressed strips.
QByteArray joined(std::vector<Strip> &parts, int width, int height, PixelRowSource::Layout layout,
                  QSize dotsPerMeter, const QColorSpace &colorSpace, QString *errorString,
                  bool release)
{
    size_t total = 64;
    // 1 is the Adler-32 of no data. The sums are combined in picture order, whatever order the
    // strips were made in, and a failed strip ends the work before any output is built.
    uLong adler = 1;
    for (const Strip &strip : parts) {
        if (!strip.ok)
            return fail(errorString, QStringLiteral("PNG encoder: deflate failed"));
        total += strip.chunk.size();
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.rawSize));
    }
    QByteArray out = headOf(width, height, layout, dotsPerMeter,
                            IccRebuild::forColorSpace(colorSpace), qsizetype(total));
    for (Strip &strip : parts) {
        out.append(reinterpret_cast<const char *>(strip.chunk.data()),
                   qsizetype(strip.chunk.size()));
        // Swapping with an empty vector gives the memory back at once, which clear() would not, so
        // the strips shrink away as they are copied. StripStore::encode() passes false and keeps
        // its strips.
        if (release)
            std::vector<uchar>().swap(strip.chunk);
    }
    appendTrailer(out, adler);
    return out;
}

} // namespace

QByteArray encode(const QImage &image, int threads, QString *errorString, int level,
                  int orientation)
{
    if (image.isNull())
        return fail(errorString, QStringLiteral("No image to write"));
    const PixelRowSource source(image, orientation);
    const PixelRowSource::Layout layout = source.keepingLayout(true);
    const size_t rowBytes = size_t(source.width()) * size_t(PixelRowSource::bytesPerPixel(layout));
    const int rowsPerStrip = rowsPerStripOf(rowBytes, source.height());
    // Rounded up, so the last strip may be shorter: 1000 rows at 349 per strip make 3 strips, the
    // last of 302 rows.
    const int strips = (source.height() + rowsPerStrip - 1) / rowsPerStrip;
    // Levels outside 1 to 9 are pulled in, so 0 does not mean stored data and -1 does not mean
    // zlib's default: both become 1.
    level = std::clamp(level, 1, 9);
    const RowFetch fetch = [&](int y, uchar *out) { source.readRow(y, layout, out); };

    std::vector<Strip> parts(static_cast<size_t>(strips));
    // Each call of the outer function makes a scratch and a writer of its own, and the returned
    // function keeps both alive, as the writer refers into the scratch. Results go to distinct
    // elements of a vector sized beforehand, so no lock is needed.
    ParallelWork::run(strips, threads, [&] {
        auto scratch = std::make_shared<StripStore::Scratch>();
        auto writer = std::make_shared<StripWriter>(source.width(), source.height(), layout,
                                                    rowsPerStrip, strips, level, *scratch);
        return [scratch, writer, &parts, &fetch](int index) {
            writer->write(index, scratch->strip, fetch);
            keepAtOwnSize(parts[size_t(index)], scratch->strip);
        };
    });
    return joined(parts, source.width(), source.height(), layout,
                  QSize(image.dotsPerMeterX(), image.dotsPerMeterY()), image.colorSpace(),
                  errorString, true);
}

// The state that copies of a StripStore share. The layout fields are set in the constructor and
// then only read; the mutex guards the streaming progress, from `next` down. compress() tests
// `writeAt` without it, so streaming has to be set up before strips are compressed on other
// threads.
struct StripStore::Private
{
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_RGB32;
    PixelRowSource::Layout layout = PixelRowSource::Layout::RGB8;
    int level = deflateLevel;
    int rowsPerStrip = 1;
    int strips = 1;
    std::vector<Strip> parts;

    // Streamed: where the file goes, the next strip it takes and those compressed ahead of it.
    WriteAt writeAt;
    std::mutex mutex;
    int next = 0;
    qint64 offset = 0; // where the next strip goes
    uLong adler = 1;
    std::map<int, Strip> waiting;
    size_t waitingBytes = 0;
    size_t mostWaiting = 0;
    bool deflated = true;
    bool refused = false;

    // With the mutex held.
    void write(const Strip &strip)
    {
        // After a failed deflate or a refused write nothing more is written, but `next` still
        // advances, so the waiting strips are drained and freed. finishStream() reports the
        // failure.
        deflated = deflated && strip.ok;
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.rawSize));
        if (deflated && !refused)
            refused = !writeAt(offset, strip.chunk.data(), strip.chunk.size());
        offset += qint64(strip.chunk.size());
        ++next;
    }
    void deliver(int index, const Strip &strip)
    {
        std::lock_guard lock(mutex);
        // If strips arrive as 2, 0, 1, strip 2 is kept, 0 is written and finds no strip 1 waiting,
        // then 1 is written and the loop takes 2 from the map.
        if (index != next) {
            Strip &kept = waiting[index];
            // A copy is needed because the caller's scratch strip is overwritten by the next strip
            // that thread compresses.
            keepAtOwnSize(kept, strip);
            waitingBytes += kept.chunk.size();
            mostWaiting = std::max(mostWaiting, waitingBytes);
            return;
        }
        write(strip);
        for (auto it = waiting.find(next); it != waiting.end(); it = waiting.find(next)) {
            write(it->second);
            waitingBytes -= it->second.chunk.size();
            waiting.erase(it);
        }
    }
};

StripStore::StripStore(QSize size, QImage::Format format, int level)
    : d(std::make_shared<Private>())
{
    d->width = size.width();
    d->height = size.height();
    d->format = format;
    // The rows do not exist yet, so the layout is asked of a one-pixel image in the same format.
    d->layout = PixelRowSource(QImage(1, 1, format)).keepingLayout(true);
    d->level = std::clamp(level, 1, 9);
    d->rowsPerStrip = rowsPerStripOf(
        size_t(d->width) * size_t(PixelRowSource::bytesPerPixel(d->layout)), d->height);
    d->strips = (d->height + d->rowsPerStrip - 1) / d->rowsPerStrip;
    d->parts.resize(size_t(d->strips));
}

int StripStore::rowsPerStrip() const
{
    return d->rowsPerStrip;
}

int StripStore::strips() const
{
    return d->strips;
}

int StripStore::rowsBefore(int strip) const
{
    return rowsBeforeStrip(strip, d->rowsPerStrip,
                           size_t(d->width) * size_t(PixelRowSource::bytesPerPixel(d->layout)));
}

void StripStore::compress(int strip, const uchar *const *rows, qsizetype bytesPerLine,
                          Scratch &scratch)
{
    // The picture row that rows[0] holds, which turns the picture rows StripWriter asks for into
    // indices: with 3000-byte rows, strip 1 has from = 349 - 13 = 336, and row 349 is rows[13].
    const int from = strip * d->rowsPerStrip - rowsBefore(strip);
    const RowFetch fetch = [&](int y, uchar *out) {
        PixelRowSource::readLine(rows[y - from], d->width, bytesPerLine, d->format, d->layout, out);
    };
    StripWriter writer(d->width, d->height, d->layout, d->rowsPerStrip, d->strips, d->level,
                       scratch);
    writer.write(strip, scratch.strip, fetch);
    if (d->writeAt) {
        d->deliver(strip, scratch.strip);
        return;
    }
    // Held until the file is written.
    keepAtOwnSize(d->parts[size_t(strip)], scratch.strip);
}

QByteArray StripStore::head(QSize dotsPerMeter, const QColorSpace &colorSpace) const
{
    return headOf(d->width, d->height, d->layout, dotsPerMeter,
                  IccRebuild::forColorSpace(colorSpace));
}

// The check value 1 fits a stream with no data. The tail has a fixed length, so it can be found
// again and cut off once metadata has joined the head.
QByteArray StripStore::sample(const QByteArray &head)
{
    QByteArray file = head;
    appendTrailer(file, 1);
    return file;
}

// From here on compress() delivers strips instead of storing them in `parts`, which is dropped.
// The offset must count the head as written, metadata included, as the first strip lands right
// there.
void StripStore::streamInto(WriteAt writeAt, qint64 headBytes)
{
    d->writeAt = std::move(writeAt);
    d->offset = headBytes;
    d->parts.clear();
}

bool StripStore::finishStream(QString *errorString)
{
    std::lock_guard lock(d->mutex);
    // `next` short of the strip count means some strip was never delivered or still waits for one
    // that was not. The trailer is then withheld, as its check value would not cover the whole
    // picture.
    if (!d->deflated || d->next != d->strips) {
        fail(errorString, QStringLiteral("PNG encoder: deflate failed"));
        return false;
    }
    QByteArray trailer;
    appendTrailer(trailer, d->adler);
    // The offset now stands just past the last strip. A write refused earlier fails here without
    // another attempt.
    if (d->refused || !d->writeAt(d->offset, trailer.constData(), size_t(trailer.size()))) {
        fail(errorString, QStringLiteral("PNG encoder: the file was refused"));
        return false;
    }
    return true;
}

size_t StripStore::mostBytesWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->mostWaiting;
}

// Joins the held strips without releasing them, so it can be called again, for instance with
// another resolution or colour space, which affect only the head.
QByteArray StripStore::encode(QSize dotsPerMeter, const QColorSpace &colorSpace,
                              QString *errorString) const
{
    return joined(d->parts, d->width, d->height, d->layout, dotsPerMeter, colorSpace, errorString,
                  false);
}

} // namespace PngEncoder
