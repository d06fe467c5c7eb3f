/*
 * Raises local contrast by adding back a scaled difference between a pixel's luma and an
 * edge-keeping base. clarityRows first measures the whole picture, turning a coarse grid of luma
 * means into a gain and an offset per cell; the row operation it returns then reads that grid back
 * between cell centres. Both stages share one Coefficients object, written in the first and only
 * read in the second, so rows can run in parallel. The measuring must see the picture before its
 * rows change.
 */
#include "effects/ClarityAdjust.h"

#include "effects/LumaPlane.h"
#include "effects/ParallelWork.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ClarityAdjust {

double radiusFor(int width)
{
    return width / 40.0;
}

// Rounds to the nearest whole size: a width of 4000 gives 5.7, so 6 and 667 cells across, while
// widths below 1050 give 1. The floor of 1 keeps later divisions by the cell size valid.
int cellFor(int width)
{
    return std::max(1, int(std::lround(width / 700.0)));
}

namespace {

// Means of the luma and of its square over cell x cell blocks (clipped at the borders).
void cellMeans(const QImage &image, int cell, PlaneBlur::Plane &mean, PlaneBlur::Plane &square,
               int maxThreads)
{
    const QImage source = LumaPlane::pipelineForm(image);
    const bool opaque = !source.hasAlphaChannel();
    mean = PlaneBlur::Plane::allocate((source.width() + cell - 1) / cell,
                                      (source.height() + cell - 1) / cell);
    square = PlaneBlur::Plane::allocate(mean.width, mean.height);
    ParallelWork::run(mean.height, maxThreads, [&] {
        return std::function<void(int)>([&](int j) {
            std::vector<int64_t> sums(size_t(mean.width), 0);
            std::vector<int64_t> squares(size_t(mean.width), 0);
            const int y0 = j * cell;
            const int y1 = std::min(source.height(), y0 + cell);
            for (int y = y0; y < y1; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
                for (int i = 0; i < mean.width; ++i) {
                    const int x1 = std::min(source.width(), (i + 1) * cell);
                    int64_t sum = 0;
                    int64_t squareSum = 0;
                    for (int x = i * cell; x < x1; ++x) {
                        // Luma is taken from straight colour, since a premultiplied
                        // half-transparent pixel would otherwise count as darker than it is.
                        const int64_t v =
                            LumaPlane::luma(opaque ? line[x] : qUnpremultiply(line[x]));
                        sum += v;
                        squareSum += v * v;
                    }
                    sums[size_t(i)] += sum;
                    squares[size_t(i)] += squareSum;
                }
            }
            for (int i = 0; i < mean.width; ++i) {
                const int64_t count =
                    int64_t(y1 - y0) * (std::min(source.width(), (i + 1) * cell) - i * cell);
                mean.row(j)[i] = uint16_t((sums[size_t(i)] + count / 2) / count);
                // A squared 16-bit luma needs 32 bits, so the mean square is divided by 65535 to
                // fit the plane: 32768 squared becomes 16384, standing for 0.25 as 32768 stands
                // for 0.5.
                square.row(j)[i] =
                    uint16_t((squares[size_t(i)] + count * 65535 / 2) / (count * 65535));
            }
        });
    });
}

// Where full-size pixels fall between the cells' centres, for the bilinear read-back.
struct Taps
{
    std::vector<int> first;
    std::vector<float> weight; // of first + 1
};

Taps tapsFor(int fullSize, int cells, int cell)
{
    Taps taps;
    taps.first.resize(size_t(fullSize));
    taps.weight.resize(size_t(fullSize));
    for (int i = 0; i < fullSize; ++i) {
        const double position = std::clamp((i + 0.5) / cell - 0.5, 0.0, double(cells - 1));
        // Stopping at cells - 2 keeps first + 1 inside the grid: a pixel at the last centre gets
        // the last but one cell with weight 1.
        const int first = std::min(int(position), std::max(0, cells - 2));
        taps.first[size_t(i)] = first;
        taps.weight[size_t(i)] = cells > 1 ? float(position - first) : 0.0f;
    }
    return taps;
}

struct Coefficients
{
    // These two hold the mean square and the mean while measuring, then a and b, with 65535
    // standing for 1.
    PlaneBlur::Plane gain;
    PlaneBlur::Plane offset;
    Taps columns;
    Taps rows;
    int cell = 1;
};

} // namespace

PixelRows::RowOperation clarityRows(const QImage &image, float clarity, int maxThreads)
{
    if (!(clarity > kNeutral) || image.isNull())
        return {};
    auto c = std::make_shared<Coefficients>();
    c->cell = cellFor(image.width());
    const double radius = radiusFor(image.width()) / c->cell;

    // The guided filter: a = var / (var + eps), b = mean (1 - a), both averaged over the
    // window again; the planes of the means are reused for a and b.
    PlaneBlur::Plane &mean = c->offset;
    PlaneBlur::Plane &square = c->gain;
    cellMeans(image, c->cell, mean, square, maxThreads);
    PlaneBlur::boxMean(mean, radius, maxThreads);
    PlaneBlur::boxMean(square, radius, maxThreads);
    constexpr int kRows = 32;
    ParallelWork::run((mean.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const size_t begin = size_t(item) * kRows * size_t(mean.width);
            const size_t end = std::min(mean.count(), begin + size_t(kRows) * size_t(mean.width));
            for (size_t i = begin; i < end; ++i) {
                const float m = mean.values[i] / 65535.0f;
                // Both means were rounded to 16 bits, so in flat areas the difference can come out
                // slightly negative; the clamp keeps a within 0 to 1.
                const float variance = std::max(0.0f, square.values[i] / 65535.0f - m * m);
                // With m = 0.5 and a mean square of 0.26 the variance is 0.01, so a is 0.91 and
                // the base nearly follows the pixel. In a flat area a is 0 and the base is the
                // plain mean.
                const float a = variance / (variance + float(kEpsilon));
                square.values[i] = uint16_t(a * 65535.0f + 0.5f);
                mean.values[i] = uint16_t(m * (1.0f - a) * 65535.0f + 0.5f);
            }
        });
    });
    PlaneBlur::boxMean(c->gain, radius, maxThreads);
    PlaneBlur::boxMean(c->offset, radius, maxThreads);
    c->columns = tapsFor(image.width(), c->gain.width, c->cell);
    c->rows = tapsFor(image.height(), c->gain.height, c->cell);

    const float k = std::min(clarity, kMaximum) / 100.0f;
    // The operation shares ownership of the coefficients, so they outlive this call. y and the
    // columns index the taps directly and must be positions in the measured picture.
    return [c, k](QRgb *row, int begin, int end, int y) {
        const int j = c->rows.first[size_t(y)];
        const int j1 = std::min(j + 1, c->gain.height - 1);
        const float wy = c->rows.weight[size_t(y)];
        // The two coefficient rows around this one, mixed down to it first.
        const int cells = c->gain.width;
        thread_local std::vector<float> gains;
        thread_local std::vector<float> offsets;
        gains.resize(size_t(cells) + 1);
        offsets.resize(size_t(cells) + 1);
        const uint16_t *a0 = c->gain.row(j);
        const uint16_t *a1 = c->gain.row(j1);
        const uint16_t *b0 = c->offset.row(j);
        const uint16_t *b1 = c->offset.row(j1);
        for (int i = 0; i < cells; ++i) {
            gains[size_t(i)] = (a0[i] + (float(a1[i]) - a0[i]) * wy) / 65535.0f;
            offsets[size_t(i)] = (b0[i] + (float(b1[i]) - b0[i]) * wy) / 65535.0f;
        }
        // Repeats the last cell so that a grid one cell wide, where first is 0, can still read
        // entry i + 1.
        gains[size_t(cells)] = gains[size_t(cells) - 1];
        offsets[size_t(cells)] = offsets[size_t(cells) - 1];
        // The luma, the base under it, the detail raised: in plain arrays, then added.
        const int n = end - begin;
        thread_local std::vector<float> luma;
        thread_local std::vector<float> levels;
        luma.resize(size_t(std::max(0, n)));
        levels.resize(size_t(std::max(0, n)));
        LumaPlane::lumaRow(row + begin, n, luma.data());
        const int *first = c->columns.first.data() + begin;
        const float *weight = c->columns.weight.data() + begin;
        const float scale = 255.0f * k;
        for (int x = 0; x < n; ++x) {
            const size_t i = size_t(first[x]);
            const float ga = gains[i] + (gains[i + 1] - gains[i]) * weight[x];
            const float gb = offsets[i] + (offsets[i + 1] - offsets[i]) * weight[x];
            const float L = luma[size_t(x)];
            // At clarity 50, a luma of 0.7 over a base of 0.5 gives 127.5 x 0.2 = 25.5 levels to
            // add.
            levels[size_t(x)] = scale * (L - (ga * L + gb));
        }
        LumaPlane::addLevels(row + begin, n, levels.data());
    };
}

QImage clarityAdjust(const QImage &image, float clarity, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, clarityRows(image, clarity, maxThreads), maxThreads);
}

} // namespace ClarityAdjust
