#include "imagefiles/PlainPngMask.h"

#include "imagefiles/ImageLimits.h"
#include "imagefiles/PngPaeth.h"

#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PlainPngMask {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// What Qt's conversion to premultiplied alpha makes of one component.
inline uchar premultiplied(uint value, uint alpha)
{
    const uint t = value * alpha;
    return uchar((t + (t >> 8) + 0x80) >> 8);
}

// Undoes one row's filter in place; `previous` is the row above, unfiltered (zeros for the
// first). The pixel size is fixed so that each channel's running values stay in registers.
// False for a filter PNG does not have.
template <size_t Bpp>
bool unfilter(uchar filter, uchar *__restrict row, const uchar *__restrict previous, size_t bytes)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = Bpp; i < bytes; ++i)
            row[i] = uchar(row[i] + row[i - Bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uchar(row[i] + previous[i]);
        return true;
    case 3: {
        uchar left[Bpp];
        for (size_t k = 0; k < Bpp; ++k)
            left[k] = row[k] = uchar(row[k] + (previous[k] >> 1));
        for (size_t i = Bpp; i < bytes; i += Bpp)
            for (size_t k = 0; k < Bpp; ++k)
                left[k] = row[i + k] = uchar(row[i + k] + ((left[k] + previous[i + k]) >> 1));
        return true;
    }
    case 4: {
        uchar left[Bpp], upLeft[Bpp];
        for (size_t k = 0; k < Bpp; ++k) {
            left[k] = row[k] = uchar(row[k] + previous[k]);
            upLeft[k] = previous[k];
        }
        for (size_t i = Bpp; i < bytes; i += Bpp)
            for (size_t k = 0; k < Bpp; ++k) {
                const uchar up = previous[i + k];
                left[k] = row[i + k] = uchar(row[i + k] + pngPaeth(left[k], up, upLeft[k]));
                upLeft[k] = up;
            }
        return true;
    }
    default:
        return false;
    }
}

#ifdef __SSE2__
// Average and Paeth for 3 and 4 bytes a pixel with one pixel's channels side by side in one
// register: each pixel waits for the one on its left, but its channels go together.
// Four bytes at once, whatever the pixel's size: the rows are followed by room for that.
inline __m128i loadPixel(const uchar *p)
{
    quint32 v = 0;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <size_t Bpp> void storePixel(uchar *p, __m128i v)
{
    const quint32 x = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    std::memcpy(p, &x, Bpp);
}

inline __m128i chosen(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i magnitude(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

template <size_t Bpp>
void averageRow(uchar *__restrict row, const uchar *__restrict previous, size_t bytes)
{
    const __m128i bytesOnly = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < bytes; i += Bpp) {
        const __m128i up = loadPixel(previous + i);
        const __m128i sum = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        left = _mm_and_si128(_mm_add_epi16(loadPixel(row + i), sum), bytesOnly);
        storePixel<Bpp>(row + i, left);
    }
}

template <size_t Bpp>
void paethRow(uchar *__restrict row, const uchar *__restrict previous, size_t bytes)
{
    const __m128i bytesOnly = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
    for (size_t i = 0; i < bytes; i += Bpp) {
        const __m128i up = loadPixel(previous + i);
        const __m128i toLeft = _mm_sub_epi16(up, upLeft);     // p - left
        const __m128i toUp = _mm_sub_epi16(left, upLeft);     // p - up
        const __m128i toUpLeft = _mm_add_epi16(toLeft, toUp); // p - upLeft
        const __m128i pa = magnitude(toLeft), pb = magnitude(toUp), pc = magnitude(toUpLeft);
        const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        // Ties go to left, then up.
        const __m128i nearest = chosen(_mm_cmpeq_epi16(smallest, pa), left,
                                       chosen(_mm_cmpeq_epi16(smallest, pb), up, upLeft));
        left = _mm_and_si128(_mm_add_epi16(loadPixel(row + i), nearest), bytesOnly);
        storePixel<Bpp>(row + i, left);
        upLeft = up;
    }
}
#endif

bool unfilter(uchar filter, uchar *row, const uchar *previous, size_t bytes, size_t bpp)
{
    switch (bpp) {
    case 1:
        return unfilter<1>(filter, row, previous, bytes);
    case 2:
        return unfilter<2>(filter, row, previous, bytes);
    case 3:
    case 4:
#ifdef __SSE2__
        if (filter == 3 || filter == 4) {
            if (bpp == 3)
                (filter == 3 ? averageRow<3> : paethRow<3>)(row, previous, bytes);
            else
                (filter == 3 ? averageRow<4> : paethRow<4>)(row, previous, bytes);
            return true;
        }
#endif
        return bpp == 3 ? unfilter<3>(filter, row, previous, bytes)
                        : unfilter<4>(filter, row, previous, bytes);
    default:
        return false;
    }
}

// One row of a colour file unfiltered in its green samples only (every third byte from 1):
// PNG's filters work on each sample apart, so green needs no red or blue, and `previous` need
// only hold its green unfiltered. The green levels go into `green` as well as back into `row`.
bool unfilterGreenOfColour(uchar filter, uchar *__restrict row, const uchar *__restrict previous,
                           quint32 width, uchar *__restrict green)
{
    uchar *g = row + 1;
    const uchar *up = previous + 1;
    switch (filter) {
    case 0:
        for (quint32 x = 0; x < width; ++x)
            green[x] = g[3 * x];
        return true;
    case 1: {
        uchar left = 0;
        for (quint32 x = 0; x < width; ++x)
            green[x] = g[3 * x] = left = uchar(g[3 * x] + left);
        return true;
    }
    case 2:
        for (quint32 x = 0; x < width; ++x)
            green[x] = g[3 * x] = uchar(g[3 * x] + up[3 * x]);
        return true;
    case 3: {
        uint left = 0;
        for (quint32 x = 0; x < width; ++x)
            green[x] = g[3 * x] = uchar(left = uchar(g[3 * x] + ((left + up[3 * x]) >> 1)));
        return true;
    }
    case 4: {
        int left = 0, upLeft = 0;
        for (quint32 x = 0; x < width; ++x) {
            const int above = up[3 * x];
            left = uchar(g[3 * x] + pngPaeth(left, above, upLeft));
            green[x] = g[3 * x] = uchar(left);
            upLeft = above;
        }
        return true;
    }
    default:
        return false;
    }
}

struct Decompressor
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

} // namespace

namespace {

// The header and the joined image data of a file of the plain layout.
struct Layout
{
    quint32 width = 0, height = 0;
    int colourType = -1;
    QByteArray compressed; // empty when only the layout was asked for
    bool statesColours = false;
    size_t bpp() const
    {
        return colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    }
};

std::optional<Layout> layoutOf(const QByteArray &png, bool withData)
{
    const char *data = png.constData();
    const qsizetype size = png.size();
    if (size < 8 + 25 || std::string_view(data, 8) != kSignature)
        return std::nullopt;
    Layout layout;
    bool ended = false, sawData = false;
    for (qsizetype at = 8; at + 12 <= size && !ended;) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        if (length > quint32(size - at - 12))
            return std::nullopt;
        const std::string_view type(data + at + 4, 4);
        const char *body = data + at + 8;
        // A damaged or unknown critical chunk stops Qt's reader: its answer is the one to give.
        const bool critical = !(type[0] & 0x20);
        if (critical && ((type != "IHDR" && type != "PLTE" && type != "IDAT" && type != "IEND") ||
                         libdeflate_crc32(0, data + at + 4, length + 4) !=
                             qFromBigEndian<quint32>(body + length)))
            return std::nullopt;
        if (at == 8) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            layout.width = qFromBigEndian<quint32>(body);
            layout.height = qFromBigEndian<quint32>(body + 4);
            layout.colourType = uchar(body[9]);
            // 8 bits a sample, the one compression and filter method, not interlaced.
            if (uchar(body[8]) != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return std::nullopt;
            if (layout.colourType != 0 && layout.colourType != 2 && layout.colourType != 4 &&
                layout.colourType != 6)
                return std::nullopt;
        } else if (type == "IDAT") {
            sawData = sawData || length > 0;
            if (withData)
                layout.compressed.append(body, length);
        } else if (type == "IEND") {
            ended = true;
        } else if (type == "tRNS" || type == "IHDR") {
            return std::nullopt;
        } else if (type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP") {
            layout.statesColours = true;
        }
        at += 12 + qsizetype(length);
    }
    if (!ended || !sawData || layout.width == 0 || layout.height == 0 ||
        layout.width > quint32(std::numeric_limits<int>::max()) ||
        layout.height > quint32(std::numeric_limits<int>::max()))
        return std::nullopt;
    return layout;
}

// One row's green component, premultiplied by alpha where there is alpha.
void greenOf(const uchar *in, uchar *out, quint32 width, int colourType)
{
    switch (colourType) {
    case 0:
        std::memcpy(out, in, width);
        break;
    case 2:
        for (quint32 x = 0; x < width; ++x)
            out[x] = in[3 * x + 1];
        break;
    case 4:
        for (quint32 x = 0; x < width; ++x)
            out[x] = premultiplied(in[2 * x], in[2 * x + 1]);
        break;
    default:
        for (quint32 x = 0; x < width; ++x)
            out[x] = premultiplied(in[4 * x + 1], in[4 * x + 3]);
        break;
    }
}

} // namespace

bool takes(const QByteArray &png)
{
    return layoutOf(png, false).has_value();
}

std::optional<Decoded> decode(const QByteArray &png)
{
    const std::optional<Layout> layout = layoutOf(png, true);
    if (!layout ||
        double(layout->width) * layout->height * 4 > double(ImageLimits::maximumImageBytes()))
        return std::nullopt;
    const quint32 width = layout->width, height = layout->height;
    const int colourType = layout->colourType;
    const QByteArray &compressed = layout->compressed;

    const size_t bpp = layout->bpp();
    const size_t stride = size_t(width) * bpp;
    // With room to read a whole 32-bit word at the last pixel's start.
    std::vector<uchar> raw((stride + 1) * height + 4);
    const std::unique_ptr<libdeflate_decompressor, Decompressor> decompressor(
        libdeflate_alloc_decompressor());
    size_t produced = 0;
    if (!decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), compressed.constData(),
                                   size_t(compressed.size()), raw.data(), raw.size() - 4,
                                   &produced) != LIBDEFLATE_SUCCESS ||
        produced != raw.size() - 4)
        return std::nullopt;

    Decoded decoded;
    decoded.qtForm = colourType == 0   ? QImage::Format_Grayscale8
                     : colourType == 2 ? QImage::Format_RGB32
                                       : QImage::Format_ARGB32;
    decoded.green = QImage(int(width), int(height), QImage::Format_Grayscale8);
    if (decoded.green.isNull())
        return std::nullopt;
    const std::vector<uchar> zeros(stride + 4, 0);
    const uchar *previous = zeros.data();
    for (quint32 y = 0; y < height; ++y) {
        uchar *row = raw.data() + size_t(y) * (stride + 1);
        if (!unfilter(row[0], row + 1, previous, stride, bpp))
            return std::nullopt;
        greenOf(row + 1, decoded.green.scanLine(int(y)), width, colourType);
        previous = row + 1;
    }
    return decoded;
}

struct RowReader::State
{
    Layout layout;
    z_stream stream{};
    bool inflating = false;
    quint32 row = 0;
    size_t stride = 0;
    // Two rows (this one and the one above), each after its filter byte, with room to read a
    // whole 32-bit word at the last pixel's start.
    std::vector<uchar> rows;
    uchar *current = nullptr;
    uchar *previous = nullptr;
    std::vector<uchar> zeros; // the row above the first

    ~State()
    {
        if (inflating)
            inflateEnd(&stream);
    }
};

RowReader::RowReader() : m_state(std::make_unique<State>()) {}

RowReader::~RowReader() = default;

bool RowReader::start(const QByteArray &png)
{
    State &st = *m_state;
    if (st.inflating)
        return false;
    std::optional<Layout> layout = layoutOf(png, true);
    if (!layout || inflateInit(&st.stream) != Z_OK)
        return false;
    st.inflating = true;
    st.layout = std::move(*layout);
    st.stride = size_t(st.layout.width) * st.layout.bpp();
    st.rows.assign(2 * (st.stride + 1) + 4, 0);
    st.zeros.assign(st.stride + 4, 0);
    st.current = st.rows.data();
    st.previous = st.rows.data() + st.stride + 1;
    st.stream.next_in =
        reinterpret_cast<Bytef *>(const_cast<char *>(st.layout.compressed.constData()));
    st.stream.avail_in = uInt(st.layout.compressed.size());
    return true;
}

QSize RowReader::size() const
{
    return QSize(int(m_state->layout.width), int(m_state->layout.height));
}

int RowReader::channels() const
{
    return int(m_state->layout.bpp());
}

bool RowReader::statesColours() const
{
    return m_state->layout.statesColours;
}

const uchar *RowReader::next()
{
    State &st = *m_state;
    if (!st.inflating || st.row >= st.layout.height)
        return nullptr;
    std::swap(st.current, st.previous);
    st.stream.next_out = st.current;
    st.stream.avail_out = uInt(st.stride + 1);
    while (st.stream.avail_out > 0) {
        const int status = inflate(&st.stream, Z_NO_FLUSH);
        if ((status == Z_STREAM_END && st.stream.avail_out > 0) ||
            (status != Z_OK && status != Z_STREAM_END)) {
            st.row = st.layout.height; // nothing more comes
            return nullptr;
        }
    }
    if (!unfilter(st.current[0], st.current + 1, st.previous + 1, st.stride, st.layout.bpp())) {
        st.row = st.layout.height;
        return nullptr;
    }
    ++st.row;
    return st.current + 1;
}

size_t RowReader::storedBytes() const
{
    return m_state->stride + 1;
}

bool RowReader::nextStored(uchar *stored)
{
    State &st = *m_state;
    if (!st.inflating || st.row >= st.layout.height)
        return false;
    st.stream.next_out = stored;
    st.stream.avail_out = uInt(st.stride + 1);
    while (st.stream.avail_out > 0) {
        const int status = inflate(&st.stream, Z_NO_FLUSH);
        if ((status == Z_STREAM_END && st.stream.avail_out > 0) ||
            (status != Z_OK && status != Z_STREAM_END)) {
            st.row = st.layout.height;
            return false;
        }
    }
    ++st.row;
    return true;
}

bool RowReader::greenOfStored(uchar *stored, const uchar *above, uchar *green) const
{
    const State &st = *m_state;
    if (st.layout.colourType == 2)
        return unfilterGreenOfColour(stored[0], stored + 1, above ? above + 1 : st.zeros.data(),
                                     st.layout.width, green);
    if (!unfilter(stored[0], stored + 1, above ? above + 1 : st.zeros.data(), st.stride,
                  st.layout.bpp()))
        return false;
    greenOf(stored + 1, green, st.layout.width, st.layout.colourType);
    return true;
}

bool RowReader::endsThere()
{
    State &st = *m_state;
    uchar probe = 0;
    st.stream.next_out = &probe;
    st.stream.avail_out = 1;
    return st.inflating && inflate(&st.stream, Z_NO_FLUSH) == Z_STREAM_END &&
           st.stream.avail_out == 1;
}

std::optional<QImage> decodeReduced(const QByteArray &png, QSize target)
{
    RowReader reader;
    if (!reader.start(png))
        return std::nullopt;
    const QSize stored = reader.size();
    // The sums below stay within 64 bits.
    if (target.isEmpty() || target.width() > stored.width() || target.height() > stored.height() ||
        double(stored.width()) * stored.height() > 1e15)
        return std::nullopt;
    const quint64 width = quint64(stored.width()), height = quint64(stored.height());
    const quint64 outWidth = quint64(target.width()), outHeight = quint64(target.height());
    const int colourType = reader.channels() == 1   ? 0
                           : reader.channels() == 2 ? 4
                           : reader.channels() == 3 ? 2
                                                    : 6;

    // In units of 1 / (outWidth x outHeight) of a source pixel: source column x spans
    // [x * outWidth, (x + 1) * outWidth), target column c spans [c * width, (c + 1) * width).
    // Each source column meets one target column or two; `split` is its share of the first.
    std::vector<quint32> column(static_cast<size_t>(width));
    std::vector<quint32> split(static_cast<size_t>(width));
    for (quint64 x = 0; x < width; ++x) {
        const quint64 c = x * outWidth / width;
        column[size_t(x)] = quint32(c);
        split[size_t(x)] = quint32(std::min((c + 1) * width, (x + 1) * outWidth) - x * outWidth);
    }
    std::vector<quint64> rowSum(static_cast<size_t>(outWidth));
    std::vector<quint64> sum(static_cast<size_t>(outWidth));
    QImage reduced(target, QImage::Format_Grayscale8);
    if (reduced.isNull())
        return std::nullopt;
    // Rounded to the nearest level, halves up.
    const quint64 area = width * height;
    const auto finishRow = [&](quint64 t) {
        uchar *out = reduced.scanLine(int(t));
        for (quint64 c = 0; c < outWidth; ++c)
            out[c] = uchar((2 * sum[size_t(c)] + area) / (2 * area));
        std::fill(sum.begin(), sum.end(), 0);
    };
    std::vector<uchar> green(static_cast<size_t>(width));
    for (quint64 y = 0; y < height; ++y) {
        const uchar *row = reader.next();
        if (!row)
            return std::nullopt;
        greenOf(row, green.data(), quint32(width), colourType);
        std::fill(rowSum.begin(), rowSum.end(), 0);
        for (quint64 x = 0; x < width; ++x) {
            const quint64 value = green[size_t(x)];
            const quint32 c = column[size_t(x)];
            rowSum[c] += value * split[size_t(x)];
            if (split[size_t(x)] < outWidth)
                rowSum[c + 1] += value * (outWidth - split[size_t(x)]);
        }
        // The same for the row: its share of the target row it starts in, the rest to the next.
        const quint64 t = y * outHeight / height;
        const quint64 first = std::min((t + 1) * height, (y + 1) * outHeight) - y * outHeight;
        for (quint64 c = 0; c < outWidth; ++c)
            sum[size_t(c)] += rowSum[size_t(c)] * first;
        if (first < outHeight || (t + 1) * height == (y + 1) * outHeight) {
            finishRow(t);
            if (first < outHeight)
                for (quint64 c = 0; c < outWidth; ++c)
                    sum[size_t(c)] += rowSum[size_t(c)] * (outHeight - first);
        }
    }
    // Data after the last row is a file Qt's reader reads but the plain decode declines.
    if (!reader.endsThere())
        return std::nullopt;
    return reduced;
}

} // namespace PlainPngMask
