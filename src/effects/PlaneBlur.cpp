#include "effects/PlaneBlur.h"

#include "effects/ParallelWork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace PlaneBlur {

namespace {

constexpr int kBlockColumns = 64;
constexpr int kRowsPerItem = 16;

struct Box
{
    int reach = 0;       // taps |k| <= reach weigh 256
    int64_t edge = 0;    // taps at +-(reach + 1) weigh this (0..255)
    int64_t inverse = 0; // 2^32 / total weight, rounded
};

Box boxFor(double radius)
{
    Box box;
    const double r = std::max(0.0, radius);
    box.reach = int(std::floor(r));
    box.edge = std::lround((r - box.reach) * 256.0);
    if (box.edge == 256) {
        ++box.reach;
        box.edge = 0;
    }
    const int64_t total = 256 * (2 * int64_t(box.reach) + 1) + 2 * box.edge;
    box.inverse = std::llround(4294967296.0 / double(total));
    return box;
}

inline uint16_t scaled(int64_t sum, const Box &box)
{
    return uint16_t(std::min<int64_t>(65535, (sum * box.inverse + (int64_t(1) << 31)) >> 32));
}

// A line of n values of `lanes` side by side, with pad = reach + 1 copies of the edge values
// before and after: index i (from -pad to n + pad - 1) of lane l is at (i + pad) * lanes + l.
struct Line
{
    std::vector<uint16_t> values;
    int n = 0;
    int lanes = 1;
    int pad = 0;

    void resize(int count, int laneCount, int padding)
    {
        n = count;
        lanes = laneCount;
        pad = padding;
        values.resize(size_t(n + 2 * pad) * size_t(lanes));
    }
    uint16_t *at(int i) { return values.data() + size_t(i + pad) * size_t(lanes); }
    void repeatEdges()
    {
        for (int i = 1; i <= pad; ++i) {
            std::copy_n(at(0), lanes, at(-i));
            std::copy_n(at(n - 1), lanes, at(n - 1 + i));
        }
    }
};

// out = the box average of in (both padded lines of the same shape); lanes are independent.
void passLine(Line &in, Line &out, const Box &box, std::vector<int32_t> &inner)
{
    const int lanes = in.lanes;
    inner.assign(size_t(lanes), 0);
    int32_t *sum = inner.data();
    for (int k = -box.reach; k <= box.reach; ++k) {
        const uint16_t *v = in.at(k);
        for (int l = 0; l < lanes; ++l)
            sum[l] += v[l];
    }
    for (int i = 0; i < in.n; ++i) {
        const uint16_t *entering = in.at(i + box.reach + 1);
        const uint16_t *leaving = in.at(i - box.reach);
        const uint16_t *before = in.at(i - box.reach - 1);
        uint16_t *o = out.at(i);
        for (int l = 0; l < lanes; ++l) {
            const int64_t total =
                256 * int64_t(sum[l]) + box.edge * (int64_t(before[l]) + entering[l]);
            o[l] = scaled(total, box);
            sum[l] += int32_t(entering[l]) - int32_t(leaving[l]);
        }
    }
    out.repeatEdges();
}

void blurPasses(Plane &plane, double radius, int passes, int maxThreads)
{
    const int width = plane.width;
    const int height = plane.height;
    if (width <= 0 || height <= 0)
        return;
    const Box box = boxFor(radius);
    const int pad = box.reach + 1;

    const int rowItems = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(rowItems, maxThreads, [&] {
        auto lines = std::make_shared<std::array<Line, 2>>();
        auto inner = std::make_shared<std::vector<int32_t>>();
        (*lines)[0].resize(width, 1, pad);
        (*lines)[1].resize(width, 1, pad);
        return std::function<void(int)>([&, lines, inner](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                Line *a = &(*lines)[0];
                Line *b = &(*lines)[1];
                std::copy_n(plane.row(y), width, a->at(0));
                a->repeatEdges();
                for (int p = 0; p < passes; ++p) {
                    passLine(*a, *b, box, *inner);
                    std::swap(a, b);
                }
                std::copy_n(a->at(0), width, plane.row(y));
            }
        });
    });

    const int blocks = (width + kBlockColumns - 1) / kBlockColumns;
    ParallelWork::run(blocks, maxThreads, [&] {
        auto lines = std::make_shared<std::array<Line, 2>>();
        auto inner = std::make_shared<std::vector<int32_t>>();
        return std::function<void(int)>([&, lines, inner](int block) {
            const int x0 = block * kBlockColumns;
            const int lanes = std::min(kBlockColumns, width - x0);
            Line *a = &(*lines)[0];
            Line *b = &(*lines)[1];
            a->resize(height, lanes, pad);
            b->resize(height, lanes, pad);
            for (int y = 0; y < height; ++y)
                std::copy_n(plane.row(y) + x0, lanes, a->at(y));
            a->repeatEdges();
            for (int p = 0; p < passes; ++p) {
                passLine(*a, *b, box, *inner);
                std::swap(a, b);
            }
            for (int y = 0; y < height; ++y)
                std::copy_n(a->at(y), lanes, plane.row(y) + x0);
        });
    });
}

} // namespace

Plane Plane::allocate(int width, int height)
{
    Plane plane;
    plane.width = std::max(0, width);
    plane.height = std::max(0, height);
    plane.values.reset(new uint16_t[std::max<std::size_t>(1, plane.count())]);
    return plane;
}

double boxRadiusForSigma(double sigma)
{
    // A box of width w = 2 rho + 1 has variance (w² - 1) / 12; kPasses of them add up.
    if (!(sigma > 0.0))
        return 0.0;
    const double w = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    return (w - 1.0) / 2.0;
}

void gaussianBlur(Plane &plane, double sigma, int maxThreads)
{
    if (!(sigma > 0.0))
        return;
    blurPasses(plane, boxRadiusForSigma(sigma), kPasses, maxThreads);
}

void boxMean(Plane &plane, double radius, int maxThreads)
{
    blurPasses(plane, radius, 1, maxThreads);
}

} // namespace PlaneBlur
