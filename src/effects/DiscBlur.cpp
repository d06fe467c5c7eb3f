#include "effects/DiscBlur.h"

#include "effects/BlurPixels.h"
#include "effects/CoarseDisc.h"
#include "effects/LinearLight.h"
#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BV_X86_SIMD 1
// Clones of a plain loop for AVX2 and for the baseline, chosen when the program loads.
#define BV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BV_VECTOR_CLONES
#endif

// Method: the image is cut into strips of a few hundred columns. Down a strip, the disc sums of
// a row follow from the row above: every disc column dx adds the pixel that enters below it
// (row y + h(dx)) and drops the one that leaves above it (row y - 1 - h(dx)), the 2r + 1
// differences taken as they are added: O(r) per pixel. A run of rows starts from row prefix
// sums, which costs about as much as a few dozen rows, so the work is cut into long runs, and
// the sums of a strip are kept from one tile to the next. Sums are exact integers of linear
// values (32 bits while the disc's total fits them), so tiles, runs and thread counts cannot
// change the result. A worker keeps the 2r + 2 linearised input rows of its strip (plus
// margins), nothing more. Rows nobody reads (a mask hides them) are skipped: a short gap is
// slid over, a long one starts a new run.

namespace DiscBlur {

namespace {

// Strip width: wide enough that the 2r margin columns each strip linearises and keeps stay a
// minor cost, narrow enough to follow a mask's outline.
int tileWidthFor(int reach)
{
    return std::clamp((2 * reach + 63) / 64 * 64, 128, 512);
}
// Working memory one worker may use before the worker count is reduced or the call refused.
constexpr double kWorkerBudget = 256.0 * 1024 * 1024;
constexpr double kTotalBudget = 1024.0 * 1024 * 1024;

// The inner loops: contiguous, no aliasing, vectorised for the best instruction set present.
// Rows of sums are padded to whole blocks of four 16-lane vectors.
constexpr int kLanes = 16;
constexpr int kBlock = 4 * kLanes;

int paddedLength(int n)
{
    return (n + kBlock - 1) / kBlock * kBlock;
}

#ifdef BV_X86_SIMD
bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return avx2;
}

// Two columns at a time: interleaving their 16-bit differences and multiplying by 1 pairwise
// (madd) adds them straight into 32 bits. The interleave takes lanes 0-3 and 8-11 into
// `low`, lanes 4-7 and 12-15 into `high`; the same order is undone at the end.

// sums[0..15] += the 16 values held as `low` and `high` in the interleave's order.
template <class Sum>
__attribute__((target("avx2"))) inline void addInOrder(Sum *sums, __m256i low, __m256i high)
{
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
    if constexpr (sizeof(Sum) == 4) {
        auto *a = reinterpret_cast<__m256i *>(sums);
        auto *b = reinterpret_cast<__m256i *>(sums + 8);
        _mm256_storeu_si256(a, _mm256_add_epi32(_mm256_loadu_si256(a), first));
        _mm256_storeu_si256(b, _mm256_add_epi32(_mm256_loadu_si256(b), second));
    } else {
        const __m128i parts[4] = {_mm256_castsi256_si128(first), _mm256_extracti128_si256(first, 1),
                                  _mm256_castsi256_si128(second),
                                  _mm256_extracti128_si256(second, 1)};
        for (int j = 0; j < 4; ++j) {
            auto *to = reinterpret_cast<__m256i *>(sums + 4 * j);
            _mm256_storeu_si256(
                to, _mm256_add_epi64(_mm256_loadu_si256(to), _mm256_cvtepi32_epi64(parts[j])));
        }
    }
}

// entering - leaving: linear values are at most kOne = 2^14, so the difference fits 16 bits.
__attribute__((target("avx2"))) inline __m256i difference(const uint16_t *in, const uint16_t *out)
{
    return _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out)));
}

// Adds two columns' 16-bit values (a, b) into 32-bit lanes kept in the interleave's order.
__attribute__((target("avx2"))) inline void addPair(__m256i &low, __m256i &high, __m256i a,
                                                    __m256i b)
{
    const __m256i ones = _mm256_set1_epi16(1);
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), ones));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), ones));
}

// sums[i] += sum over k of entering[k][i] - leaving[k][i]; n is a multiple of kBlock. The
// partial sums of a block stay in registers over all columns.
template <class Sum>
__attribute__((target("avx2"))) void
addDifferencesAvx2(Sum *__restrict sums, const uint16_t *const *__restrict entering,
                   const uint16_t *const *__restrict leaving, int count, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    // Four 16-lane vectors at once: one load of a column's row pointers serves 64 lanes.
    for (int i0 = 0; i0 < n; i0 += kBlock) {
        __m256i low[4] = {zero, zero, zero, zero};
        __m256i high[4] = {zero, zero, zero, zero};
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const uint16_t *ea = entering[k] + i0, *la = leaving[k] + i0;
            const uint16_t *eb = entering[k + 1] + i0, *lb = leaving[k + 1] + i0;
            for (int v = 0; v < 4; ++v)
                addPair(low[v], high[v], difference(ea + v * kLanes, la + v * kLanes),
                        difference(eb + v * kLanes, lb + v * kLanes));
        }
        if (k < count) {
            const uint16_t *e = entering[k] + i0, *l = leaving[k] + i0;
            for (int v = 0; v < 4; ++v)
                addPair(low[v], high[v], difference(e + v * kLanes, l + v * kLanes), zero);
        }
        for (int v = 0; v < 4; ++v)
            addInOrder(sums + i0 + v * kLanes, low[v], high[v]);
    }
}
#endif

template <class Sum>
void addDifferencesPortable(Sum *__restrict sums, const uint16_t *const *__restrict entering,
                            const uint16_t *const *__restrict leaving, int count, int n)
{
    for (int i0 = 0; i0 < n; i0 += kLanes) {
        int32_t partial[kLanes] = {};
        for (int k = 0; k < count; ++k) {
            const uint16_t *in = entering[k] + i0;
            const uint16_t *out = leaving[k] + i0;
            for (int j = 0; j < kLanes; ++j)
                partial[j] += int32_t(in[j]) - int32_t(out[j]);
        }
        using Wide = std::make_unsigned_t<Sum>;
        for (int j = 0; j < kLanes; ++j)
            sums[i0 + j] = Sum(Wide(sums[i0 + j]) + Wide(Sum(partial[j])));
    }
}

template <class Sum>
void addDifferences(Sum *sums, const uint16_t *const *entering, const uint16_t *const *leaving,
                    int count, int n)
{
#ifdef BV_X86_SIMD
    if (hasAvx2()) {
        addDifferencesAvx2(sums, entering, leaving, count, n);
        return;
    }
#endif
    addDifferencesPortable(sums, entering, leaving, count, n);
}

BV_VECTOR_CLONES void addRowSpan(int32_t *__restrict sums, const int32_t *__restrict prefix,
                                 int upper, int lower, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += prefix[i + upper] - prefix[i + lower];
}

BV_VECTOR_CLONES void addRowSpan(int64_t *__restrict sums, const int32_t *__restrict prefix,
                                 int upper, int lower, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += int64_t(prefix[i + upper] - prefix[i + lower]);
}

// levels[i] = the rounded average sums[i] x inverse, in the very double arithmetic of
// Pixels::store; n is a multiple of 8.
#ifdef BV_X86_SIMD
__attribute__((target("avx2"))) void
averagesAvx2(int32_t *__restrict levels, const int32_t *__restrict sums, double inverse, int n)
{
    const __m256d factor = _mm256_set1_pd(inverse);
    const __m256d half = _mm256_set1_pd(0.5);
    for (int i = 0; i < n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sums + i));
        const __m128i a = _mm256_cvttpd_epi32(_mm256_add_pd(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), factor), half));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_add_pd(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), factor), half));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(levels + i), _mm256_set_m128i(b, a));
    }
}
#endif

void averages(int32_t *levels, const int32_t *sums, double inverse, int n)
{
#ifdef BV_X86_SIMD
    if (hasAvx2()) {
        averagesAvx2(levels, sums, inverse, n);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        levels[i] = int(double(sums[i]) * inverse + 0.5);
}

using BlurPixels::Mode;

struct Geometry
{
    const uchar *sourceBits = nullptr;
    qsizetype sourceStride = 0;
    const uchar *weightBits = nullptr; // the weighted modes' mask (green component)
    qsizetype weightStride = 0;
    uchar *outBits = nullptr;
    qsizetype outStride = 0;
    int width = 0;
    int height = 0;
    int tileWidth = 256;
    int strips = 0;
};

// Whether a disc's sums fit 32 bits.
bool fits32(const Disc &disc)
{
    return disc.count * int64_t(LinearLight::kOne) <= int64_t(INT32_MAX);
}

// Rows a new run costs, as rows slid over: the 2r + 1 first rows are linearised and summed
// by prefix, a row slid over costs its 2r + 1 differences and one row linearised.
int restartRows(const Disc &disc, int width, int channels)
{
    const double patch = width + 2.0 * disc.reach + 1;
    const double rows = 2.0 * disc.reach + 1;
    const double start = rows * patch * (8.0 + 3.0 * channels);
    const double row = rows * width * channels * 6.0 / kLanes + patch * 8;
    return std::max(1, int(start / row));
}

// The sums of a run of rows of one strip (columns [x0, x0 + width)) after output row `last`,
// with the 2r + 2 linearised rows they follow from.
struct RunState
{
    int x0 = 0;
    int width = 0; // 0: holds no run
    int last = 0;
    std::vector<uint16_t> ring;
    std::vector<int32_t> sums32;
    std::vector<int64_t> sums64;

    template <class Sum> Sum *sums()
    {
        if constexpr (sizeof(Sum) == 4)
            return sums32.data();
        else
            return sums64.data();
    }
};

template <Mode M, class Sum> class TileWorker
{
    using Pixels = BlurPixels::Pixels<M>;
    static constexpr int C = Pixels::C;

public:
    TileWorker(const Geometry &g, const Disc &disc)
        : m_g(g), m_disc(disc), m_reach(disc.reach), m_ringRows(2 * disc.reach + 2),
          m_maxPatch(g.tileWidth + 2 * disc.reach + 1), m_prefix(size_t(m_maxPatch) * C),
          m_entering(size_t(2 * disc.reach + 1)), m_leaving(size_t(2 * disc.reach + 1)),
          m_sourceColumns(size_t(m_maxPatch)), m_levels(size_t(paddedLength(g.tileWidth * C))),
          m_inverseCount(1.0 / double(disc.count)), m_decode(LinearLight::decodeTable()),
          m_encode(LinearLight::encodeTable()),
          m_restartRows(restartRows(disc, std::min(g.tileWidth, g.width), C))
    {
    }

    void makeState(RunState &state) const
    {
        if (!state.ring.empty())
            return;
        // Padded: the sums' last block reads past the last row's end.
        state.ring.assign(size_t(m_ringRows) * m_maxPatch * C + kBlock, 0);
        const size_t sums = size_t(paddedLength(m_g.tileWidth * C));
        if constexpr (sizeof(Sum) == 4)
            state.sums32.assign(sums, 0);
        else
            state.sums64.assign(sums, 0);
    }

    // Whether the state's run can go on to output row y without starting over, reading no
    // source row above `firstReadable`.
    bool continues(const RunState &state, int x0, int width, int y, int firstReadable) const
    {
        return state.width == width && state.x0 == x0 && state.last < y &&
               y - state.last <= m_restartRows && state.last + 1 + m_reach >= firstReadable;
    }

    // Output rows [y0, y1) of columns [x0, x0 + width), only those wanted (one flag a row,
    // nullable); the source rows come through the table when given (rows y0 - reach ..
    // y1 - 1 + reach, clamped), else from the geometry's pictures, and likewise the output.
    void run(RunState &state, int x0, int width, int y0, int y1, const uchar *wanted,
             const uchar *const *sourceRows, uchar *const *outRows)
    {
        makeState(state);
        m_sourceRows = sourceRows;
        m_outRows = outRows;
        for (int y = y0; y < y1; ++y) {
            if (wanted && !wanted[y - y0])
                continue;
            if (continues(state, x0, width, y, y0 - m_reach)) {
                useColumns(x0, width);
                while (state.last < y)
                    advance(state);
            } else {
                start(state, x0, width, y);
            }
            storeRow(state, y);
        }
    }

private:
    int slotOf(int yy) const { return ((yy % m_ringRows) + m_ringRows) % m_ringRows; }
    uint16_t *ringRow(RunState &state, int slot)
    {
        return state.ring.data() + size_t(slot) * m_maxPatch * C;
    }

    // Patch column j is image column x0 - R - 1 + j, clamped to the image.
    void useColumns(int x0, int width)
    {
        if (m_columnsX0 == x0 && m_columnsWidth == width)
            return;
        m_columnsX0 = x0;
        m_columnsWidth = width;
        const int patchWidth = width + 2 * m_reach + 1;
        for (int j = 0; j < patchWidth; ++j)
            m_sourceColumns[size_t(j)] = std::clamp(x0 - m_reach - 1 + j, 0, m_g.width - 1);
    }

    // A new run whose first output row is y0: disc rows as spans of prefix sums.
    void start(RunState &state, int x0, int width, int y0)
    {
        const int R = m_reach;
        useColumns(x0, width);
        state.x0 = x0;
        state.width = width;
        state.last = y0;
        const int patchWidth = width + 2 * R + 1;
        const int n = width * C;
        for (int yy = y0 - R; yy <= y0 + R; ++yy)
            load(state, yy);
        Sum *sums = state.template sums<Sum>();
        std::fill(sums, sums + paddedLength(n), Sum(0));
        for (int dy = -R; dy <= R; ++dy) {
            const uint16_t *row = ringRow(state, slotOf(y0 + dy));
            int32_t *prefix = m_prefix.data();
            for (int k = 0; k < C; ++k)
                prefix[k] = row[k];
            for (int k = C; k < patchWidth * C; ++k)
                prefix[k] = prefix[k - C] + row[k];
            const int w = m_disc.halfWidth[size_t(std::abs(dy))];
            addRowSpan(sums, prefix, (R + 1 + w) * C, (R - w) * C, n);
        }
    }

    // The run one row further down: per column offset, add the entering pixel and drop the
    // leaving one.
    void advance(RunState &state)
    {
        const int R = m_reach;
        const int y = state.last + 1;
        const int base = slotOf(y);
        // Row y + R replaces row y - R - 2, no longer needed.
        load(state, y + R);
        const uint16_t *ring = state.ring.data();
        const size_t rowLength = size_t(m_maxPatch) * C;
        if (m_pointersRing == ring && m_pointersRow == y - 1) {
            // One ring row further down than for the row above, wrapping at the ring's end.
            const uint16_t *end = ring + rowLength * m_ringRows;
            const size_t all = rowLength * m_ringRows;
            for (size_t k = 0; k < m_entering.size(); ++k) {
                const uint16_t *in = m_entering[k] + rowLength;
                const uint16_t *out = m_leaving[k] + rowLength;
                m_entering[k] = in >= end ? in - all : in;
                m_leaving[k] = out >= end ? out - all : out;
            }
        } else {
            for (int dx = -R; dx <= R; ++dx) {
                const int h = m_disc.halfWidth[size_t(std::abs(dx))];
                int entering = base + h;
                if (entering >= m_ringRows)
                    entering -= m_ringRows;
                int leaving = base - 1 - h;
                if (leaving < 0)
                    leaving += m_ringRows;
                const size_t offset = size_t(R + 1 + dx) * C;
                m_entering[size_t(dx + R)] = ringRow(state, entering) + offset;
                m_leaving[size_t(dx + R)] = ringRow(state, leaving) + offset;
            }
            m_pointersRing = ring;
        }
        m_pointersRow = y;
        addDifferences(state.template sums<Sum>(), m_entering.data(), m_leaving.data(), 2 * R + 1,
                       paddedLength(state.width * C));
        state.last = y;
    }

    void load(RunState &state, int yy)
    {
        const int patchWidth = state.width + 2 * m_reach + 1;
        const int sourceRow = std::clamp(yy, 0, m_g.height - 1);
        const auto *source = reinterpret_cast<const QRgb *>(
            m_sourceRows ? m_sourceRows[sourceRow] : m_g.sourceBits + sourceRow * m_g.sourceStride);
        uint16_t *out = ringRow(state, slotOf(yy));
        const int *columns = m_sourceColumns.data();
        if constexpr (Pixels::kWeighted) {
            const auto *weights =
                reinterpret_cast<const QRgb *>(m_g.weightBits + sourceRow * m_g.weightStride);
            for (int j = 0; j < patchWidth; ++j) {
                const int x = columns[j];
                Pixels::linearise(source[x], qGreen(weights[x]), out + j * C, m_decode);
            }
        } else if constexpr (M == Mode::Opaque) {
            const uint16_t *linear = m_decode + 255 * 256;
            for (int j = 0; j < patchWidth; ++j, out += 3) {
                const QRgb px = source[columns[j]];
                out[0] = linear[qRed(px)];
                out[1] = linear[qGreen(px)];
                out[2] = linear[qBlue(px)];
            }
        } else {
            for (int j = 0; j < patchWidth; ++j)
                Pixels::linearise(source[columns[j]], 255, out + j * C, m_decode);
        }
    }

    void storeRow(RunState &state, int y)
    {
        auto *out =
            reinterpret_cast<QRgb *>(m_outRows ? m_outRows[y] : m_g.outBits + y * m_g.outStride) +
            state.x0;
        const Sum *sums = state.template sums<Sum>();
        if constexpr (M == Mode::Opaque && sizeof(Sum) == 4) {
            int32_t *levels = m_levels.data();
            averages(levels, sums, m_inverseCount, paddedLength(state.width * C));
            for (int x = 0; x < state.width; ++x, levels += 3)
                out[x] = 0xff000000u | uint32_t(m_encode[levels[0]]) << 16 |
                         uint32_t(m_encode[levels[1]]) << 8 | m_encode[levels[2]];
        } else {
            for (int x = 0; x < state.width; ++x)
                out[x] = Pixels::store(sums + x * C, m_inverseCount);
        }
    }

    const Geometry &m_g;
    const Disc &m_disc;
    const int m_reach;
    const int m_ringRows;
    const int m_maxPatch;
    std::vector<int32_t> m_prefix;
    // The rows each column offset adds and drops for output row m_pointersRow of the ring at
    // m_pointersRing (they follow from the ring's place and the row alone).
    std::vector<const uint16_t *> m_entering;
    std::vector<const uint16_t *> m_leaving;
    const uint16_t *m_pointersRing = nullptr;
    int m_pointersRow = 0;
    std::vector<int> m_sourceColumns;
    int m_columnsX0 = -1;
    int m_columnsWidth = 0;
    std::vector<int32_t> m_levels;
    const double m_inverseCount;
    const uint16_t *m_decode;
    const uint8_t *m_encode;
    const int m_restartRows;
    const uchar *const *m_sourceRows = nullptr;
    uchar *const *m_outRows = nullptr;
};

// One piece of a whole-picture blur: rows [y0, y1) of a strip, blurred in columns
// [x0, x0 + width) where wanted, the rest of the strip filled.
struct Run
{
    int stripX0 = 0;
    int stripX1 = 0;
    int x0 = 0;
    int width = 0; // 0: nothing to blur, only to fill
    int y0 = 0;
    int y1 = 0;
    const uchar *wanted = nullptr; // flags of rows y0.., null: all
    int64_t work = 0;
};

// The runs of a picture: per strip, its wanted rows cut into runs of about equal work, enough
// of them that the workers finish together, each long enough that its start stays a minor cost.
std::vector<Run> planRuns(const Geometry &g, const Disc &disc, int workers,
                          const PixelRows::Spans *needed, std::vector<uchar> &flags)
{
    std::vector<Run> runs;
    if (needed)
        flags.assign(size_t(g.strips) * g.height, 0);
    int64_t total = 0;
    struct StripWork
    {
        int x0, x1, rows;
    };
    std::vector<StripWork> strips(size_t(g.strips));
    for (int s = 0; s < g.strips; ++s) {
        const int x0 = s * g.tileWidth;
        const int x1 = std::min(g.width, x0 + g.tileWidth);
        int rows = g.height;
        if (needed) {
            rows = 0;
            uchar *f = flags.data() + size_t(s) * g.height;
            for (int y = 0; y < g.height && y < int(needed->size()); ++y) {
                const PixelRows::Span &span = (*needed)[size_t(y)];
                f[y] = std::max(span.begin, x0) < std::min(span.end, x1);
                rows += f[y];
            }
        }
        strips[size_t(s)] = {x0, x1, rows};
        total += int64_t(rows) * (x1 - x0);
    }
    const int wantedRuns = workers > 1 ? 3 * workers : 1;
    const int minimumRows = std::max(32, 4 * disc.reach);
    for (int s = 0; s < g.strips; ++s) {
        const StripWork &strip = strips[size_t(s)];
        const uchar *f = needed ? flags.data() + size_t(s) * g.height : nullptr;
        if (strip.rows == 0) {
            runs.push_back({strip.x0, strip.x1, strip.x0, 0, 0, g.height, f, 0});
            continue;
        }
        const int64_t work = int64_t(strip.rows) * (strip.x1 - strip.x0);
        int pieces = int(std::llround(double(wantedRuns) * double(work) / double(total)));
        pieces = std::clamp(pieces, 1, std::max(1, strip.rows / minimumRows));
        // Cut where the running count of wanted rows passes each share.
        int y = 0;
        int counted = 0;
        for (int piece = 1; piece <= pieces; ++piece) {
            const int target = int(int64_t(strip.rows) * piece / pieces);
            const int begin = y;
            while (y < g.height && (piece == pieces || counted < target)) {
                counted += f ? f[y] : 1;
                ++y;
            }
            if (piece == pieces)
                y = g.height;
            Run run{strip.x0,
                    strip.x1,
                    strip.x0,
                    strip.x1 - strip.x0,
                    begin,
                    y,
                    f ? f + begin : nullptr,
                    0};
            if (needed) {
                // Only the columns some span of the run reaches.
                int left = strip.x1;
                int right = strip.x0;
                for (int yy = begin; yy < y; ++yy) {
                    if (!f[yy])
                        continue;
                    const PixelRows::Span &span = (*needed)[size_t(yy)];
                    left = std::min(left, std::max(span.begin, strip.x0));
                    right = std::max(right, std::min(span.end, strip.x1));
                }
                run.x0 = left;
                run.width = std::max(0, right - left);
            }
            run.work = int64_t(y - begin) * run.width;
            runs.push_back(run);
        }
    }
    // The largest first, so that the small ones fill in at the end.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run &a, const Run &b) { return a.work > b.work; });
    return runs;
}

// What no span of a run needs holds the fill, not what the buffer held before.
void fillUnneeded(const Geometry &g, const Run &run, QRgb fill)
{
    if (!run.wanted && run.width == run.stripX1 - run.stripX0)
        return;
    for (int y = run.y0; y < run.y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(g.outBits + y * g.outStride);
        if (run.width == 0 || (run.wanted && !run.wanted[y - run.y0])) {
            std::fill(line + run.stripX0, line + run.stripX1, fill);
        } else {
            std::fill(line + run.stripX0, line + run.x0, fill);
            std::fill(line + run.x0 + run.width, line + run.stripX1, fill);
        }
    }
}

template <Mode M, class Sum>
void blurRuns(const Geometry &g, const Disc &disc, int workers, const std::vector<Run> &runs,
              QRgb fill)
{
    ParallelWork::run(int(runs.size()), workers, [&] {
        auto worker = std::make_shared<TileWorker<M, Sum>>(g, disc);
        auto state = std::make_shared<RunState>();
        return std::function<void(int)>([&g, &runs, fill, worker, state](int index) {
            const Run &run = runs[size_t(index)];
            if (run.width > 0)
                worker->run(*state, run.x0, run.width, run.y0, run.y1, run.wanted, nullptr,
                            nullptr);
            fillUnneeded(g, run, fill);
        });
    });
}

template <Mode M>
void blurRuns(const Geometry &g, const Disc &disc, int workers, const std::vector<Run> &runs,
              QRgb fill)
{
    if (fits32(disc))
        blurRuns<M, int32_t>(g, disc, workers, runs, fill);
    else
        blurRuns<M, int64_t>(g, disc, workers, runs, fill);
}

// The same runs on the grid of cells, for a radius large enough to leave the exact sums.
void blurRunsCoarse(const Geometry &g, const CoarseDisc::Kernel &kernel, bool alpha, int workers,
                    const std::vector<Run> &runs, QRgb fill)
{
    std::vector<const uchar *> sourceRows(size_t(g.height));
    std::vector<uchar *> outRows(size_t(g.height));
    for (int y = 0; y < g.height; ++y) {
        sourceRows[size_t(y)] = g.sourceBits + y * g.sourceStride;
        outRows[size_t(y)] = g.outBits + y * g.outStride;
    }
    ParallelWork::run(int(runs.size()), workers, [&] {
        auto tiles = std::make_shared<CoarseDisc::Tiles>(QSize(g.width, g.height), kernel, alpha);
        return std::function<void(int)>([&, tiles](int index) {
            const Run &run = runs[size_t(index)];
            if (run.width > 0)
                tiles->run(run.x0, run.width, run.y0, run.y1, sourceRows.data(), outRows.data(),
                           run.wanted);
            fillUnneeded(g, run, fill);
        });
    });
}

} // namespace

Disc discForRadius(float radius)
{
    Disc disc;
    if (!(radius >= 1.0f)) {
        disc.halfWidth = {0};
        return disc;
    }
    const double r2 = double(radius) * double(radius);
    disc.reach = int(std::floor(double(radius)));
    disc.halfWidth.resize(size_t(disc.reach) + 1);
    disc.count = 0;
    for (int d = 0; d <= disc.reach; ++d) {
        const double room = r2 - double(d) * d;
        auto w = int64_t(std::floor(std::sqrt(room)));
        while (double(w + 1) * double(w + 1) <= room)
            ++w;
        while (w > 0 && double(w) * double(w) > room)
            --w;
        disc.halfWidth[d] = int(w);
        disc.count += (d == 0 ? 1 : 2) * (2 * w + 1);
    }
    return disc;
}

namespace {

// Bytes of one worker's rows for a disc over strips of tileWidth columns.
double workerBytes(const Disc &disc, int tileWidth, int channels)
{
    const double patch = tileWidth + 2.0 * disc.reach + 1;
    return (2.0 * disc.reach + 2) * patch * channels * sizeof(uint16_t);
}

// The plain blur (no weights) or the weighted one; weights is already checked.
QImage blur(const QImage &image, const QImage *weights, float radius, int maxThreads,
            const PixelRows::Spans *needed, bool exact = false)
{
    if (image.isNull())
        return {};
    QImage source = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    source.setDevicePixelRatio(1.0);
    const bool opaque = BlurPixels::isOpaque(source);
    if (radius > 20000.0f) // infinity too
        return {};
    // Below 1 (or not a number) the disc is the pixel alone; weighted, that still divides.
    const bool blurs = radius >= 1.0f;
    if (!blurs && !weights)
        return source;
    const float effective = blurs ? radius : 0.0f;

    QImage mask;
    if (weights) {
        mask = weights->convertToFormat(QImage::Format_RGB32);
        if (mask.isNull())
            return {};
    }
    const Disc disc = discForRadius(effective);
    const int channels = (opaque ? 3 : 4) + (weights ? 1 : 0);
    const int tileWidth = tileWidthFor(disc.reach);
    const double perWorker = workerBytes(disc, tileWidth, channels);
    if (perWorker > kWorkerBudget)
        return {};
    int workers = ParallelWork::workerCount(maxThreads);
    workers = std::max(1, std::min(workers, int(kTotalBudget / perWorker)));

    QImage out(source.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.setColorSpace(source.colorSpace());

    Geometry g;
    g.sourceBits = source.constBits();
    g.sourceStride = source.bytesPerLine();
    if (weights) {
        g.weightBits = mask.constBits();
        g.weightStride = mask.bytesPerLine();
    }
    g.outBits = out.bits();
    g.outStride = out.bytesPerLine();
    g.width = source.width();
    g.height = source.height();
    g.tileWidth = tileWidth;
    g.strips = (g.width + tileWidth - 1) / tileWidth;
    std::vector<uchar> flags;
    const std::vector<Run> runs = planRuns(g, disc, workers, needed, flags);
    const QRgb fill = opaque ? 0xff000000u : 0u;

    if (const int cell = weights || exact ? 0 : CoarseDisc::cellFor(effective); cell > 0)
        blurRunsCoarse(g, CoarseDisc::kernelFor(effective, cell), !opaque, workers, runs, fill);
    else if (weights)
        opaque ? blurRuns<Mode::WeightedOpaque>(g, disc, workers, runs, fill)
               : blurRuns<Mode::WeightedAlpha>(g, disc, workers, runs, fill);
    else
        opaque ? blurRuns<Mode::Opaque>(g, disc, workers, runs, fill)
               : blurRuns<Mode::Alpha>(g, disc, workers, runs, fill);
    return out;
}

} // namespace

// The runs kept between tiles: the last one of each strip, and spare ones for tiles that
// cannot go on from it.
struct RunPool
{
    std::mutex mutex;
    std::vector<std::unique_ptr<RunState>> byStrip;
    std::vector<std::unique_ptr<RunState>> spare;
};

// The grid blur's kept cells, one set a strip (each a thread's while it runs a tile).
struct CoarsePool
{
    std::mutex mutex;
    std::vector<std::unique_ptr<CoarseDisc::Tiles>> byStrip;
};

struct BandBlur::Plan
{
    Disc disc;
    Geometry geometry;
    bool alpha = false;
    int workers = 1;
    std::shared_ptr<RunPool> pool = std::make_shared<RunPool>();
    // cell > 0: the radius is blurred on a grid of cells of that side.
    int cell = 0;
    CoarseDisc::Kernel kernel;
    std::shared_ptr<CoarsePool> coarse = std::make_shared<CoarsePool>();
};

namespace {

template <Mode M, class Sum> class BandWorker : public BandBlur::Worker
{
public:
    BandWorker(const std::shared_ptr<const BandBlur::Plan> &plan)
        : m_plan(plan), m_tiles(plan->geometry, plan->disc)
    {
    }

    void run(int strip, int y0, int y1, const uchar *const *sourceRows, uchar *const *outRows,
             const uchar *wanted) override
    {
        int first = y0;
        while (wanted && first < y1 && !wanted[first - y0])
            ++first;
        if (first >= y1)
            return;
        const Geometry &g = m_plan->geometry;
        const int x0 = strip * g.tileWidth;
        const int width = std::min(g.tileWidth, g.width - x0);
        RunPool &pool = *m_plan->pool;
        std::unique_ptr<RunState> state;
        {
            std::lock_guard lock(pool.mutex);
            std::unique_ptr<RunState> &kept = pool.byStrip[size_t(strip)];
            if (kept && m_tiles.continues(*kept, x0, width, first, y0 - m_plan->disc.reach)) {
                state = std::move(kept);
            } else if (!pool.spare.empty()) {
                state = std::move(pool.spare.back());
                pool.spare.pop_back();
            }
        }
        if (!state)
            state = std::make_unique<RunState>();
        m_tiles.run(*state, x0, width, y0, y1, wanted, sourceRows, outRows);
        std::lock_guard lock(pool.mutex);
        std::unique_ptr<RunState> &kept = pool.byStrip[size_t(strip)];
        if (kept && kept->last > state->last)
            std::swap(kept, state);
        if (kept)
            pool.spare.push_back(std::move(kept));
        kept = std::move(state);
    }

private:
    std::shared_ptr<const BandBlur::Plan> m_plan;
    TileWorker<M, Sum> m_tiles;
};

class CoarseBandWorker : public BandBlur::Worker
{
public:
    explicit CoarseBandWorker(const std::shared_ptr<const BandBlur::Plan> &plan) : m_plan(plan) {}

    void run(int strip, int y0, int y1, const uchar *const *sourceRows, uchar *const *outRows,
             const uchar *wanted) override
    {
        const Geometry &g = m_plan->geometry;
        CoarsePool &pool = *m_plan->coarse;
        std::unique_ptr<CoarseDisc::Tiles> tiles;
        {
            std::lock_guard lock(pool.mutex);
            tiles = std::move(pool.byStrip[size_t(strip)]);
        }
        if (!tiles)
            tiles = std::make_unique<CoarseDisc::Tiles>(QSize(g.width, g.height), m_plan->kernel,
                                                        m_plan->alpha);
        const int x0 = strip * g.tileWidth;
        tiles->run(x0, std::min(g.tileWidth, g.width - x0), y0, y1, sourceRows, outRows, wanted);
        std::lock_guard lock(pool.mutex);
        pool.byStrip[size_t(strip)] = std::move(tiles);
    }

private:
    std::shared_ptr<const BandBlur::Plan> m_plan;
};

} // namespace

BandBlur::BandBlur(QSize size, float radius, bool withAlpha, int workers)
    : m_plan(std::make_shared<Plan>())
{
    Plan &p = *m_plan;
    p.alpha = withAlpha;
    if (size.isEmpty() || radius > 20000.0f)
        return;
    p.disc = discForRadius(radius >= 1.0f ? radius : 0.0f);
    p.cell = CoarseDisc::cellFor(radius);
    if (p.cell > 0)
        p.kernel = CoarseDisc::kernelFor(radius, p.cell);
    int tileWidth = tileWidthFor(p.disc.reach);
    // A strip for every worker and a few more, so that the tile below a finished one is
    // usually free to go on from it.
    const int threads = ParallelWork::workerCount(workers);
    const int wantedStrips = threads + 3;
    if ((size.width() + tileWidth - 1) / tileWidth < wantedStrips)
        tileWidth =
            std::min(tileWidth, std::max(128, (size.width() / wantedStrips + 31) / 32 * 32));
    const int channels = withAlpha ? 4 : 3;
    const double perWorker = workerBytes(p.disc, tileWidth, channels);
    if (perWorker > kWorkerBudget)
        return;
    Geometry &g = p.geometry;
    g.width = size.width();
    g.height = size.height();
    g.tileWidth = tileWidth;
    g.strips = (g.width + tileWidth - 1) / tileWidth;
    // The kept runs count against the budget alongside the workers' own.
    p.workers = std::max(1, int(kTotalBudget / perWorker) - g.strips);
    p.pool->byStrip.resize(size_t(g.strips));
    p.coarse->byStrip.resize(size_t(g.strips));
    m_valid = true;
}

BandBlur::~BandBlur() = default;

bool BandBlur::blurs() const
{
    return m_plan->disc.reach >= 1;
}

int BandBlur::reach() const
{
    return m_plan->cell > 0 ? CoarseDisc::reach(m_plan->kernel) : m_plan->disc.reach;
}

int BandBlur::strips() const
{
    return m_plan->geometry.strips;
}

int BandBlur::stripX(int strip) const
{
    return strip * m_plan->geometry.tileWidth;
}

int BandBlur::stripWidth(int strip) const
{
    return std::min(m_plan->geometry.tileWidth, m_plan->geometry.width - stripX(strip));
}

int BandBlur::maxWorkers() const
{
    return m_plan->workers;
}

std::unique_ptr<BandBlur::Worker> BandBlur::makeWorker() const
{
    if (!m_valid)
        return nullptr;
    if (m_plan->cell > 0)
        return std::make_unique<CoarseBandWorker>(m_plan);
    const bool narrow = fits32(m_plan->disc);
    if (m_plan->alpha) {
        if (narrow)
            return std::make_unique<BandWorker<Mode::Alpha, int32_t>>(m_plan);
        return std::make_unique<BandWorker<Mode::Alpha, int64_t>>(m_plan);
    }
    if (narrow)
        return std::make_unique<BandWorker<Mode::Opaque, int32_t>>(m_plan);
    return std::make_unique<BandWorker<Mode::Opaque, int64_t>>(m_plan);
}

QImage discBlur(const QImage &image, float radius, int maxThreads, const PixelRows::Spans *needed)
{
    return blur(image, nullptr, radius, maxThreads, needed);
}

QImage exactDiscBlur(const QImage &image, float radius, int maxThreads)
{
    return blur(image, nullptr, radius, maxThreads, nullptr, true);
}

QImage weightedDiscBlur(const QImage &image, const QImage &weights, float radius, int maxThreads,
                        const PixelRows::Spans *needed)
{
    if (weights.isNull() || weights.size() != image.size())
        return {};
    return blur(image, &weights, radius, maxThreads, needed);
}

} // namespace DiscBlur
