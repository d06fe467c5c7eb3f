#include "effects/CoarseDisc.h"

#include "effects/BlurPixels.h"
#include "effects/LinearLight.h"

#include <algorithm>
#include <cmath>
#include <map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define COARSE_DISC_WIDE 1
#endif

namespace CoarseDisc {

namespace {

// The disc spans about this many cells across its radius: enough that a pixel's blend of the
// four cells around it stays within half a level of the exact disc on average (and 2 levels
// at the 99.9th percentile) on grainy, sharp-edged photos, as the tests check.
constexpr int kCellsPerRadius = 20;
// Below this side the exact blur is as fast.
constexpr int kSmallestCell = 3;
// Blurred values worked out together, within the registers.
constexpr int kBlock = 16;

// floor(a / b) for b > 0.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Twice a pixel's distance from the centre of its cell along one axis, measured from cell 0:
// cell i's centre lies at (2is + s - 1) / 2. The cell whose centre is at or before the pixel,
// and the pixel's share of the way to the next centre.
struct Between
{
    int cell = 0;
    double share = 0.0;
};

Between between(int x, int s)
{
    const int twice = 2 * x - (s - 1);
    const int cell = floorDiv(twice, 2 * s);
    return {cell, double(twice - cell * 2 * s) / double(2 * s)};
}

using BlurPixels::Mode;

using RunOfCells = std::pair<const int64_t *, const int64_t *>; // upper and lower running sums

#ifdef COARSE_DISC_WIDE
// One block of kBlock values eight lanes wide where the processor has them. Without fused
// multiply-adds each float is rounded as in the narrow loops, so the output is the same.
__attribute__((target("avx2"))) void wideBlock(const RunOfCells *runs, size_t runCount,
                                               const float *const *parts, const float *weights,
                                               size_t partCount, int t0, int64_t *full, float *part)
{
    static_assert(kBlock == 16);
    __m256i fullSums[4];
    for (auto &v : fullSums)
        v = _mm256_setzero_si256();
    for (size_t i = 0; i < runCount; ++i)
        for (int k = 0; k < 4; ++k) {
            const auto *u = reinterpret_cast<const __m256i *>(runs[i].first + t0 + 4 * k);
            const auto *l = reinterpret_cast<const __m256i *>(runs[i].second + t0 + 4 * k);
            fullSums[k] = _mm256_add_epi64(
                fullSums[k], _mm256_sub_epi64(_mm256_loadu_si256(u), _mm256_loadu_si256(l)));
        }
    __m256 partSums[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    for (size_t i = 0; i < partCount; ++i) {
        const __m256 weight = _mm256_set1_ps(weights[i]);
        const float *cells = parts[i] + t0;
        for (int k = 0; k < 2; ++k)
            partSums[k] =
                _mm256_add_ps(partSums[k], _mm256_mul_ps(weight, _mm256_loadu_ps(cells + 8 * k)));
    }
    for (int k = 0; k < 4; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(full + 4 * k), fullSums[k]);
    for (int k = 0; k < 2; ++k)
        _mm256_storeu_ps(part + 8 * k, partSums[k]);
}

bool hasWideBlocks()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

int cellFor(float radius)
{
    if (!(radius >= 1.0f))
        return 0;
    const int cell = int(std::floor(double(radius) / kCellsPerRadius));
    return cell >= kSmallestCell ? cell : 0;
}

Kernel kernelFor(float radius, int cell)
{
    Kernel k;
    k.cell = cell;
    const int s = cell;
    // Offsets are counted doubled so that even cells (centres between pixels) stay integers:
    // a pixel u of cell offset a lies at (2(as + u) - (s - 1)) / 2 from the centre.
    const double r2 = 4.0 * double(radius) * double(radius);
    k.cellReach = int(std::ceil((double(radius) + s) / s));
    const int n = k.cellReach;
    std::vector<int64_t> inside(size_t(2 * n + 1) * size_t(2 * n + 1), 0);
    for (int b = -n; b <= n; ++b) {
        for (int v = 0; v < s; ++v) {
            const double dy = 2.0 * (b * s + v) - (s - 1);
            const double room = r2 - dy * dy;
            if (room < 0)
                continue;
            // Doubled offsets d = 2x - (s - 1) with d² <= room: x in [lo, hi].
            double half = std::floor(std::sqrt(room));
            while ((half + 1) * (half + 1) <= room)
                ++half;
            while (half > 0 && half * half > room)
                --half;
            const int lo = int(std::ceil((-half + (s - 1)) / 2.0));
            const int hi = int(std::floor((half + (s - 1)) / 2.0));
            if (lo > hi)
                continue;
            for (int a = floorDiv(lo, s); a <= floorDiv(hi, s); ++a) {
                const int from = std::max(lo, a * s);
                const int to = std::min(hi, a * s + s - 1);
                if (from <= to && a >= -n && a <= n)
                    inside[size_t(b + n) * size_t(2 * n + 1) + size_t(a + n)] += to - from + 1;
            }
        }
    }
    const int64_t whole = int64_t(s) * s;
    k.full.assign(size_t(2 * n + 1), -1);
    for (int b = -n; b <= n; ++b) {
        const int64_t *row = inside.data() + size_t(b + n) * size_t(2 * n + 1);
        // The disc is convex and symmetric: its whole cells are one run around the centre.
        int f = -1;
        while (f + 1 <= n && row[f + 1 + n] == whole && row[-(f + 1) + n] == whole)
            ++f;
        k.full[size_t(b + n)] = f;
        for (int a = -n; a <= n; ++a) {
            const int64_t pixels = row[a + n];
            k.discPixels += pixels;
            if (pixels > 0 && std::abs(a) > f)
                k.parts.push_back({a, b, pixels});
        }
    }
    return k;
}

int reach(const Kernel &kernel)
{
    return (kernel.cellReach + 2) * kernel.cell;
}

// The cells of one row: running sums (channels values a cell, one leading zero cell), so that
// any run of cells is one difference of exact integers, and each cell's own sum.
struct CellRow
{
    std::vector<int64_t> running;
    std::vector<float> cells;
};

struct Tiles::State
{
    int width = 0;
    int height = 0;
    Kernel kernel;
    bool alpha = false;
    int channels = 3;
    const uint16_t *decode = LinearLight::decodeTable();

    // The strip the kept rows belong to: cell columns [c0, c1) summed, of which the blurred
    // cells [b0, b1) are made.
    int x0 = -1;
    int stripWidth = 0;
    int c0 = 0, c1 = 0, b0 = 0, b1 = 0;
    bool clamped = false;     // some cell reaches past the picture's sides
    std::vector<int> columns; // then the source column of each pixel of cells [c0, c1)
    std::vector<int> cellOf;  // per output column of the strip: its left cell, from b0
    std::vector<float> shareOf;
    std::map<int, CellRow> sums;
    std::map<int, std::vector<float>> blurred;
    std::vector<uint32_t> rowSums;
    // One blurred row's sources: each row's run of whole cells (its upper and lower running
    // sums), each partly covered cell and its weight.
    std::vector<RunOfCells> fullFrom;
    std::vector<const float *> partFrom;
    std::vector<float> partWeight;
    std::vector<float> between;
    std::vector<const CellRow *> rows;

    void useStrip(int stripX0, int w)
    {
        if (x0 == stripX0 && stripWidth == w)
            return;
        x0 = stripX0;
        stripWidth = w;
        sums.clear();
        blurred.clear();
        const int s = kernel.cell;
        b0 = CoarseDisc::between(x0, s).cell;
        b1 = CoarseDisc::between(x0 + w - 1, s).cell + 2;
        c0 = b0 - kernel.cellReach;
        c1 = b1 + kernel.cellReach;
        clamped = c0 * s < 0 || c1 * s > width;
        columns.resize(clamped ? size_t(c1 - c0) * size_t(s) : 0);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = std::clamp(c0 * s + int(i), 0, width - 1);
        cellOf.resize(size_t(w));
        shareOf.resize(size_t(w));
        for (int x = 0; x < w; ++x) {
            const Between b = CoarseDisc::between(x0 + x, s);
            cellOf[size_t(x)] = b.cell - b0;
            shareOf[size_t(x)] = float(b.share);
        }
    }

    template <bool Clamped, bool Alpha> void addSourceRow(const QRgb *row)
    {
        const int s = kernel.cell;
        const int cells = c1 - c0;
        const int *column = columns.data();
        const QRgb *pixel = row + (Clamped ? 0 : c0 * s);
        uint32_t *cell = rowSums.data();
        const uint16_t *linear = decode + 255 * 256;
        uint16_t values[4];
        for (int i = 0; i < cells; ++i) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int u = 0; u < s; ++u) {
                const QRgb px = Clamped ? row[*column++] : *pixel++;
                if constexpr (Alpha) {
                    BlurPixels::Pixels<Mode::Alpha>::linearise(px, 255, values, decode);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += values[k];
                } else {
                    sum[0] += linear[qRed(px)];
                    sum[1] += linear[qGreen(px)];
                    sum[2] += linear[qBlue(px)];
                }
            }
            for (int k = 0; k < (Alpha ? 4 : 3); ++k)
                *cell++ += sum[k];
        }
    }

    const CellRow &cellRow(int j, const uchar *const *sourceRows)
    {
        auto found = sums.find(j);
        if (found != sums.end())
            return found->second;
        const int s = kernel.cell;
        const int C = channels;
        const int cells = c1 - c0;
        rowSums.assign(size_t(cells) * C, 0);
        for (int v = 0; v < s; ++v) {
            const auto *row =
                reinterpret_cast<const QRgb *>(sourceRows[std::clamp(j * s + v, 0, height - 1)]);
            if (clamped)
                alpha ? addSourceRow<true, true>(row) : addSourceRow<true, false>(row);
            else
                alpha ? addSourceRow<false, true>(row) : addSourceRow<false, false>(row);
        }
        CellRow out;
        out.running.assign(size_t(cells + 1) * C, 0);
        out.cells.resize(size_t(cells) * C);
        for (size_t t = 0; t < rowSums.size(); ++t) {
            out.running[t + C] = out.running[t] + rowSums[t];
            out.cells[t] = float(rowSums[t]);
        }
        return sums.emplace(j, std::move(out)).first->second;
    }

    template <int Block> void blurBlock(int t0, double whole, double inverse, float *out) const
    {
        int64_t full[Block] = {};
        float part[Block] = {};
#ifdef COARSE_DISC_WIDE
        if (Block == kBlock && hasWideBlocks()) {
            wideBlock(fullFrom.data(), fullFrom.size(), partFrom.data(), partWeight.data(),
                      partFrom.size(), t0, full, part);
        } else
#endif
#ifdef __SSE2__
            if constexpr (Block % 4 == 0) {
            __m128i fullSums[Block / 2];
            for (auto &v : fullSums)
                v = _mm_setzero_si128();
            for (const auto &[upper, lower] : fullFrom)
                for (int k = 0; k < Block / 2; ++k) {
                    const auto *u = reinterpret_cast<const __m128i *>(upper + t0 + 2 * k);
                    const auto *l = reinterpret_cast<const __m128i *>(lower + t0 + 2 * k);
                    fullSums[k] = _mm_add_epi64(
                        fullSums[k], _mm_sub_epi64(_mm_loadu_si128(u), _mm_loadu_si128(l)));
                }
            __m128 partSums[Block / 4];
            for (auto &v : partSums)
                v = _mm_setzero_ps();
            const size_t parts = partFrom.size();
            for (size_t i = 0; i < parts; ++i) {
                const __m128 weight = _mm_set1_ps(partWeight[i]);
                const float *cells = partFrom[i] + t0;
                for (int k = 0; k < Block / 4; ++k)
                    partSums[k] =
                        _mm_add_ps(partSums[k], _mm_mul_ps(weight, _mm_loadu_ps(cells + 4 * k)));
            }
            for (int k = 0; k < Block / 2; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(full + 2 * k), fullSums[k]);
            for (int k = 0; k < Block / 4; ++k)
                _mm_storeu_ps(part + 4 * k, partSums[k]);
        } else
#endif
        {
            for (const auto &[upper, lower] : fullFrom)
                for (int k = 0; k < Block; ++k)
                    full[k] += upper[t0 + k] - lower[t0 + k];
            const size_t parts = partFrom.size();
            for (size_t i = 0; i < parts; ++i) {
                const float weight = partWeight[i];
                const float *cells = partFrom[i] + t0;
                for (int k = 0; k < Block; ++k)
                    part[k] += weight * cells[k];
            }
        }
        for (int k = 0; k < Block; ++k)
            out[t0 + k] = float((whole * double(full[k]) + double(part[k])) * inverse);
    }

    // The disc's average around each cell centre of row j: the whole cells as runs of exact
    // integers, the partly covered ones weighted by their pixels inside, in an order that does
    // not depend on the strip, so that every strip gives a cell the same value.
    const std::vector<float> &blurredRow(int j, const uchar *const *sourceRows)
    {
        auto found = blurred.find(j);
        if (found != blurred.end())
            return found->second;
        const int C = channels;
        const int n = kernel.cellReach;
        rows.resize(size_t(2 * n + 1));
        for (int b = -n; b <= n; ++b)
            rows[size_t(b + n)] = &cellRow(j + b, sourceRows);
        const int count = (b1 - b0) * C;
        const int first = b0 - c0; // the first blurred cell's place in the rows
        fullFrom.clear();
        for (int b = -n; b <= n; ++b) {
            const int f = kernel.full[size_t(b + n)];
            if (f < 0)
                continue;
            const int64_t *running = rows[size_t(b + n)]->running.data();
            fullFrom.push_back(
                {running + size_t(first + f + 1) * C, running + size_t(first - f) * C});
        }
        partFrom.resize(kernel.parts.size());
        partWeight.resize(kernel.parts.size());
        for (size_t i = 0; i < kernel.parts.size(); ++i) {
            const Kernel::Part &p = kernel.parts[i];
            partFrom[i] = rows[size_t(p.b + n)]->cells.data() + size_t(first + p.a) * C;
            partWeight[i] = float(p.pixels);
        }
        const double whole = double(kernel.cell) * kernel.cell;
        const double inverse = 1.0 / (whole * double(kernel.discPixels));
        std::vector<float> out(static_cast<size_t>(count));
        // A block of values at a time, held in registers while every row and part adds to it
        // (the parts in the kernel's order, so each value's float sums are those of a plain
        // loop over the parts).
        int t0 = 0;
        for (; t0 + kBlock <= count; t0 += kBlock)
            blurBlock<kBlock>(t0, whole, inverse, out.data());
        for (; t0 < count; ++t0)
            blurBlock<1>(t0, whole, inverse, out.data());
        return blurred.emplace(j, std::move(out)).first->second;
    }

    // Drops the rows no tile at or below output row y needs.
    void forgetAbove(int y)
    {
        const int first = CoarseDisc::between(y, kernel.cell).cell;
        blurred.erase(blurred.begin(), blurred.lower_bound(first));
        sums.erase(sums.begin(), sums.lower_bound(first - kernel.cellReach));
    }

    void storeRow(int y, const uchar *const *sourceRows, uchar *const *outRows)
    {
        const Between along = CoarseDisc::between(y, kernel.cell);
        const float *upper = blurredRow(along.cell, sourceRows).data();
        const float *lower = blurredRow(along.cell + 1, sourceRows).data();
        const int C = channels;
        const int count = (b1 - b0) * C;
        between.resize(size_t(count));
        const auto fy = float(along.share);
        for (int t = 0; t < count; ++t)
            between[size_t(t)] = upper[t] + fy * (lower[t] - upper[t]);
        const float *mixed = between.data();
        auto *out = reinterpret_cast<QRgb *>(outRows[y]) + x0;
        if (!alpha) {
            const uint8_t *encode = LinearLight::encodeTable();
            for (int x = 0; x < stripWidth; ++x) {
                const float *left = mixed + cellOf[size_t(x)] * 3;
                const float fx = shareOf[size_t(x)];
                int level[3];
                for (int k = 0; k < 3; ++k)
                    level[k] = int(left[k] + fx * (left[3 + k] - left[k]) + 0.5f);
                out[x] = 0xff000000u | uint32_t(encode[level[0]]) << 16 |
                         uint32_t(encode[level[1]]) << 8 | encode[level[2]];
            }
            return;
        }
        double value[4];
        for (int x = 0; x < stripWidth; ++x) {
            const float *left = mixed + cellOf[size_t(x)] * 4;
            const float fx = shareOf[size_t(x)];
            for (int k = 0; k < 4; ++k)
                value[k] = double(left[k] + fx * (left[4 + k] - left[k]));
            out[x] = BlurPixels::Pixels<Mode::Alpha>::store(value, 1.0);
        }
    }
};

Tiles::Tiles(QSize size, const Kernel &kernel, bool alpha) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.width = size.width();
    s.height = size.height();
    s.kernel = kernel;
    s.alpha = alpha;
    s.channels = alpha ? 4 : 3;
}

Tiles::~Tiles() = default;

void Tiles::run(int x0, int width, int y0, int y1, const uchar *const *sourceRows,
                uchar *const *outRows, const uchar *wanted)
{
    State &s = *m_state;
    s.useStrip(x0, width);
    s.forgetAbove(y0);
    for (int y = y0; y < y1; ++y) {
        if (wanted && !wanted[y - y0])
            continue;
        s.storeRow(y, sourceRows, outRows);
    }
}

} // namespace CoarseDisc
