#include "effects/DiscBlur.h"

#include "effects/BlurPixels.h"
#include "effects/LinearLight.h"
#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BV_X86_SIMD 1
// Clones of a plain loop for AVX2 and for the baseline, chosen when the program loads.
#define BV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BV_VECTOR_CLONES
#endif

// Method: the image is cut into tiles of a few hundred columns by a band of rows. Down a tile,
// the disc sums of a row follow from the row above: every disc column dx adds the pixel that
// enters below it (row y + h(dx)) and drops the one that leaves above it (row y - 1 - h(dx)).
// Columns of equal height h share one row of entering-minus-leaving differences, so a row
// costs one difference row per distinct height plus 2r + 1 shifted adds: O(r) per pixel. The
// first row of a tile starts from row prefix sums. Sums are exact integers of linear values,
// so tiles and thread counts cannot change the result. Each worker keeps the 2r + 2
// linearised input rows of its tile (plus margins) and the difference rows, nothing more.

namespace DiscBlur {

namespace {

// Tile width: wide enough that the 2r margin columns each tile reads stay a minor cost.
int tileWidthFor(int reach)
{
    return std::clamp((4 * reach + 63) / 64 * 64, 256, 1024);
}
// Working memory one worker may use before the worker count is reduced or the call refused.
constexpr double kWorkerBudget = 256.0 * 1024 * 1024;
constexpr double kTotalBudget = 1024.0 * 1024 * 1024;

// The inner loops: contiguous, no aliasing, vectorised for the best instruction set present.
constexpr int kLanes = 16;

// difference[i] = entering[i] - leaving[i]; linear values are at most kOne = 2^14, so the
// difference fits 16 bits.
BV_VECTOR_CLONES void subtractRows(int16_t *__restrict difference,
                                   const uint16_t *__restrict entering,
                                   const uint16_t *__restrict leaving, int n)
{
    for (int i = 0; i < n; ++i)
        difference[i] = int16_t(int32_t(entering[i]) - int32_t(leaving[i]));
}

// sums[i] += sum over k of columns[k][i], kLanes elements at a time so that the partial sums
// stay in registers; n is a multiple of kLanes.
#ifdef BV_X86_SIMD
// Two columns at a time: interleaving their 16-bit values and multiplying by 1 pairwise
// (madd) adds them straight into 32 bits. The interleave takes lanes 0-3 and 8-11 into
// `low`, lanes 4-7 and 12-15 into `high`; the same order is undone at the end.
__attribute__((target("avx2"))) void
addColumnsAvx2(int64_t *__restrict sums, const int16_t *const *__restrict columns, int count, int n)
{
    const __m256i ones = _mm256_set1_epi16(1);
    for (int i0 = 0; i0 < n; i0 += kLanes) {
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const __m256i a =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(columns[k] + i0));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(columns[k + 1] + i0));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), ones));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), ones));
        }
        if (k < count) {
            const __m256i a =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(columns[k] + i0));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, a), ones));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, a), ones));
            // a + a counted it twice: take one copy off again below.
            alignas(32) int16_t once[kLanes];
            _mm256_store_si256(reinterpret_cast<__m256i *>(once), a);
            for (int j = 0; j < kLanes; ++j)
                sums[i0 + j] -= once[j];
        }
        alignas(32) int32_t lo[8];
        alignas(32) int32_t hi[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(lo), low);
        _mm256_store_si256(reinterpret_cast<__m256i *>(hi), high);
        for (int j = 0; j < 4; ++j) {
            sums[i0 + j] += lo[j];
            sums[i0 + 4 + j] += hi[j];
            sums[i0 + 8 + j] += lo[4 + j];
            sums[i0 + 12 + j] += hi[4 + j];
        }
    }
}
#endif

void addColumnsPortable(int64_t *__restrict sums, const int16_t *const *__restrict columns,
                        int count, int n)
{
    for (int i0 = 0; i0 < n; i0 += kLanes) {
        int32_t partial[kLanes] = {};
        for (int k = 0; k < count; ++k) {
            const int16_t *column = columns[k] + i0;
            for (int j = 0; j < kLanes; ++j)
                partial[j] += column[j];
        }
        for (int j = 0; j < kLanes; ++j)
            sums[i0 + j] += partial[j];
    }
}

void addColumns(int64_t *sums, const int16_t *const *columns, int count, int n)
{
#ifdef BV_X86_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        addColumnsAvx2(sums, columns, count, n);
        return;
    }
#endif
    addColumnsPortable(sums, columns, count, n);
}

BV_VECTOR_CLONES void addRowSpan(int64_t *__restrict sums, const int32_t *__restrict prefix,
                                 int upper, int lower, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += int64_t(prefix[i + upper] - prefix[i + lower]);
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
    int bandHeight = 0;
    int bands = 0;
};

template <Mode M> class TileWorker
{
    using Pixels = BlurPixels::Pixels<M>;
    static constexpr int C = Pixels::C;

public:
    TileWorker(const Geometry &g, const Disc &disc)
        : m_g(g), m_disc(disc), m_reach(disc.reach), m_ringRows(2 * disc.reach + 2),
          m_patchWidth(g.tileWidth + 2 * disc.reach + 1),
          m_ring(size_t(m_ringRows) * m_patchWidth * C), m_prefix(size_t(m_patchWidth) * C),
          m_sums(paddedLength(g.tileWidth * C)), m_slotOf(size_t(disc.reach) + 1),
          m_columns(size_t(2 * disc.reach + 1)), m_sourceColumns(m_patchWidth),
          m_inverseCount(1.0 / double(disc.count))
    {
        // Column offsets of equal height share one entering-minus-leaving row.
        for (int dx = 0; dx <= m_reach; ++dx) {
            const int h = disc.halfWidth[dx];
            if (m_heights.empty() || m_heights.back() != h)
                m_heights.push_back(h);
            m_slotOf[dx] = int(m_heights.size()) - 1;
        }
        m_differenceStride = size_t(m_patchWidth) * C + kLanes;
        m_differences.assign(m_heights.size() * m_differenceStride, 0);
    }

    void operator()(int tile)
    {
        const int strip = tile % m_g.strips;
        const int band = tile / m_g.strips;
        const int y0 = band * m_g.bandHeight;
        run(strip, y0, std::min(m_g.height, y0 + m_g.bandHeight), nullptr, nullptr);
    }

    // Output rows [y0, y1) of one strip; the rows come through the tables when given (source
    // rows y0 - reach .. y1 - 1 + reach, clamped), else from the geometry's pictures.
    void run(int strip, int y0, int y1, const uchar *const *sourceRows, uchar *const *outRows)
    {
        m_sourceRows = sourceRows;
        m_outRows = outRows;
        const int x0 = strip * m_g.tileWidth;
        const int width = std::min(m_g.tileWidth, m_g.width - x0);
        const int n = width * C;
        const int R = m_reach;

        // Patch column j is image column x0 - R - 1 + j, clamped to the image.
        const int patchWidth = width + 2 * R + 1;
        for (int j = 0; j < patchWidth; ++j)
            m_sourceColumns[j] = std::clamp(x0 - R - 1 + j, 0, m_g.width - 1);

        // First row: disc rows as spans of prefix sums.
        for (int yy = y0 - R; yy <= y0 + R; ++yy)
            load(yy, patchWidth);
        std::fill(m_sums.begin(), m_sums.end(), int64_t(0));
        for (int dy = -R; dy <= R; ++dy) {
            const uint16_t *row = ringRow(y0 + dy);
            int32_t *prefix = m_prefix.data();
            for (int k = 0; k < C; ++k)
                prefix[k] = row[k];
            for (int k = C; k < patchWidth * C; ++k)
                prefix[k] = prefix[k - C] + row[k];
            const int w = m_disc.halfWidth[std::abs(dy)];
            addRowSpan(m_sums.data(), prefix, (R + 1 + w) * C, (R - w) * C, n);
        }
        storeRow(y0, x0, width);

        // Later rows: per column offset, add the entering pixel and drop the leaving one.
        const int padded = paddedLength(n);
        for (int y = y0 + 1; y < y1; ++y) {
            load(y + R, patchWidth); // replaces row y - R - 2, no longer needed
            for (size_t slot = 0; slot < m_heights.size(); ++slot) {
                const int h = m_heights[slot];
                subtractRows(difference(slot), ringRow(y + h), ringRow(y - 1 - h), patchWidth * C);
            }
            for (int dx = -R; dx <= R; ++dx)
                m_columns[size_t(dx + R)] =
                    difference(size_t(m_slotOf[size_t(std::abs(dx))])) + (R + 1 + dx) * C;
            addColumns(m_sums.data(), m_columns.data(), 2 * R + 1, padded);
            storeRow(y, x0, width);
        }
    }

private:
    static int paddedLength(int n) { return (n + kLanes - 1) / kLanes * kLanes; }
    int16_t *difference(size_t slot) { return m_differences.data() + slot * m_differenceStride; }

    uint16_t *ringRow(int yy)
    {
        const int slot = ((yy % m_ringRows) + m_ringRows) % m_ringRows;
        return m_ring.data() + size_t(slot) * m_patchWidth * C;
    }

    void load(int yy, int patchWidth)
    {
        const int sourceRow = std::clamp(yy, 0, m_g.height - 1);
        const auto *source = reinterpret_cast<const QRgb *>(
            m_sourceRows ? m_sourceRows[sourceRow] : m_g.sourceBits + sourceRow * m_g.sourceStride);
        uint16_t *out = ringRow(yy);
        if constexpr (Pixels::kWeighted) {
            const auto *weights =
                reinterpret_cast<const QRgb *>(m_g.weightBits + sourceRow * m_g.weightStride);
            for (int j = 0; j < patchWidth; ++j) {
                const int x = m_sourceColumns[size_t(j)];
                Pixels::linearise(source[x], qGreen(weights[x]), out + j * C);
            }
        } else {
            for (int j = 0; j < patchWidth; ++j)
                Pixels::linearise(source[m_sourceColumns[size_t(j)]], 255, out + j * C);
        }
    }

    void storeRow(int y, int x0, int width)
    {
        auto *out =
            reinterpret_cast<QRgb *>(m_outRows ? m_outRows[y] : m_g.outBits + y * m_g.outStride) +
            x0;
        for (int x = 0; x < width; ++x)
            out[x] = Pixels::store(m_sums.data() + x * C, m_inverseCount);
    }

    const Geometry &m_g;
    const Disc &m_disc;
    const int m_reach;
    const int m_ringRows;
    const int m_patchWidth;
    std::vector<uint16_t> m_ring;
    std::vector<int32_t> m_prefix;
    std::vector<int64_t> m_sums;
    std::vector<int> m_slotOf;
    std::vector<int> m_heights;
    std::vector<const int16_t *> m_columns;
    size_t m_differenceStride = 0;
    std::vector<int16_t> m_differences;
    std::vector<int> m_sourceColumns;
    const double m_inverseCount;
    const uchar *const *m_sourceRows = nullptr;
    uchar *const *m_outRows = nullptr;
};

template <Mode M> void blurTiles(const Geometry &g, const Disc &disc, int workers)
{
    ParallelWork::run(g.strips * g.bands, workers, [&] {
        auto worker = std::make_shared<TileWorker<M>>(g, disc);
        return std::function<void(int)>([worker](int tile) { (*worker)(tile); });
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

// The plain blur (no weights) or the weighted one; weights is already checked.
QImage blur(const QImage &image, const QImage *weights, float radius, int maxThreads)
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
    const double perWorker =
        double(2 * disc.reach + 2) * (tileWidth + 2 * disc.reach + 1) * channels * sizeof(uint16_t);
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
    // Many small tiles so that workers finish together, even when other jobs take cores;
    // each band starts by re-reading 2r rows, so a band is at least r rows high.
    const int wantedBands = std::max(1, (16 * workers + g.strips - 1) / g.strips);
    g.bandHeight = std::max(std::max(16, disc.reach), (g.height + wantedBands - 1) / wantedBands);
    g.bands = (g.height + g.bandHeight - 1) / g.bandHeight;

    if (weights)
        opaque ? blurTiles<Mode::WeightedOpaque>(g, disc, workers)
               : blurTiles<Mode::WeightedAlpha>(g, disc, workers);
    else
        opaque ? blurTiles<Mode::Opaque>(g, disc, workers)
               : blurTiles<Mode::Alpha>(g, disc, workers);
    return out;
}

} // namespace

struct BandBlur::Plan
{
    Disc disc;
    Geometry geometry;
    bool alpha = false;
    int workers = 1;
};

namespace {

template <Mode M> class BandWorker : public BandBlur::Worker
{
public:
    BandWorker(const Geometry &g, const Disc &disc) : m_tiles(g, disc) {}
    void run(int strip, int y0, int y1, const uchar *const *sourceRows,
             uchar *const *outRows) override
    {
        m_tiles.run(strip, y0, y1, sourceRows, outRows);
    }

private:
    TileWorker<M> m_tiles;
};

} // namespace

BandBlur::BandBlur(QSize size, float radius, bool withAlpha) : m_plan(std::make_unique<Plan>())
{
    Plan &p = *m_plan;
    p.alpha = withAlpha;
    if (size.isEmpty() || radius > 20000.0f)
        return;
    p.disc = discForRadius(radius >= 1.0f ? radius : 0.0f);
    const int tileWidth = tileWidthFor(p.disc.reach);
    const double perWorker = double(2 * p.disc.reach + 2) * (tileWidth + 2 * p.disc.reach + 1) *
                             (withAlpha ? 4 : 3) * sizeof(uint16_t);
    if (perWorker > kWorkerBudget)
        return;
    p.workers = std::max(1, int(kTotalBudget / perWorker));
    Geometry &g = p.geometry;
    g.width = size.width();
    g.height = size.height();
    g.tileWidth = tileWidth;
    g.strips = (g.width + tileWidth - 1) / tileWidth;
    m_valid = true;
}

BandBlur::~BandBlur() = default;

bool BandBlur::blurs() const
{
    return m_plan->disc.reach >= 1;
}

int BandBlur::reach() const
{
    return m_plan->disc.reach;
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
    if (m_plan->alpha)
        return std::make_unique<BandWorker<Mode::Alpha>>(m_plan->geometry, m_plan->disc);
    return std::make_unique<BandWorker<Mode::Opaque>>(m_plan->geometry, m_plan->disc);
}

QImage discBlur(const QImage &image, float radius, int maxThreads)
{
    return blur(image, nullptr, radius, maxThreads);
}

QImage weightedDiscBlur(const QImage &image, const QImage &weights, float radius, int maxThreads)
{
    if (weights.isNull() || weights.size() != image.size())
        return {};
    return blur(image, &weights, radius, maxThreads);
}

} // namespace DiscBlur
