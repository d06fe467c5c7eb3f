#include "effects/PlaneBlur.h"

#include "effects/ParallelWork.h"
#include "effects/VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace PlaneBlur {

namespace {

constexpr int kLanes = 64;

struct Box
{
    int reach = 0;       // taps |k| <= reach weigh 1
    float fullScale = 1; // 1 / total weight
    float edgeScale = 0; // weight of the taps at +-(reach + 1) / total weight
};

Box boxFor(double radius)
{
    Box box;
    const double r = std::max(0.0, radius);
    box.reach = int(std::floor(r));
    double edge = std::round((r - box.reach) * 256.0) / 256.0;
    if (edge >= 1.0) {
        ++box.reach;
        edge = 0.0;
    }
    const double total = 2.0 * box.reach + 1.0 + 2.0 * edge;
    box.fullScale = float(1.0 / total);
    box.edgeScale = float(edge / total);
    return box;
}

// A line of n values of `lanes` side by side (several rows or columns at once, so that the
// inner loops run across lanes), with pad = reach + 1 copies of the edge values before and
// after: index i (from -pad to n + pad - 1) of lane l is at (i + pad) * lanes + l.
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

// One step of the sliding sums across the lanes: the output from the window sums, then the
// window moved on. Window sums stay below 2^32 (65535 x 65535 taps), and the float scaling is
// the same operation in every lane and every worker, so the bytes do not depend on them.
BV_VECTOR_CLONES void step(uint32_t *__restrict sum, const uint16_t *__restrict entering,
                           const uint16_t *__restrict leaving, const uint16_t *__restrict before,
                           uint16_t *__restrict out, int lanes, float fullScale, float edgeScale)
{
    for (int l = 0; l < lanes; ++l) {
        const float v = float(sum[l]) * fullScale +
                        float(uint32_t(before[l]) + uint32_t(entering[l])) * edgeScale + 0.5f;
        out[l] = uint16_t(int32_t(std::min(v, 65535.0f)));
        sum[l] += uint32_t(entering[l]) - uint32_t(leaving[l]);
    }
}

// out = the box average of in (both padded lines of the same shape); lanes are independent.
void passLine(Line &in, Line &out, const Box &box, std::vector<uint32_t> &inner)
{
    const int lanes = in.lanes;
    inner.assign(size_t(lanes), 0);
    uint32_t *sum = inner.data();
    for (int k = -box.reach; k <= box.reach; ++k) {
        const uint16_t *v = in.at(k);
        for (int l = 0; l < lanes; ++l)
            sum[l] += v[l];
    }
    for (int i = 0; i < in.n; ++i)
        step(sum, in.at(i + box.reach + 1), in.at(i - box.reach), in.at(i - box.reach - 1),
             out.at(i), lanes, box.fullScale, box.edgeScale);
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

    // Rows, kLanes at a time: turned into lanes, blurred, turned back.
    const int rowBlocks = (height + kLanes - 1) / kLanes;
    ParallelWork::run(rowBlocks, maxThreads, [&] {
        auto lines = std::make_shared<std::array<Line, 2>>();
        auto inner = std::make_shared<std::vector<uint32_t>>();
        return std::function<void(int)>([&, lines, inner](int block) {
            const int y0 = block * kLanes;
            const int lanes = std::min(kLanes, height - y0);
            Line *a = &(*lines)[0];
            Line *b = &(*lines)[1];
            a->resize(width, lanes, pad);
            b->resize(width, lanes, pad);
            for (int l = 0; l < lanes; ++l) {
                const uint16_t *row = plane.row(y0 + l);
                uint16_t *column = a->at(0) + l;
                for (int x = 0; x < width; ++x)
                    column[size_t(x) * size_t(lanes)] = row[x];
            }
            a->repeatEdges();
            for (int p = 0; p < passes; ++p) {
                passLine(*a, *b, box, *inner);
                std::swap(a, b);
            }
            for (int l = 0; l < lanes; ++l) {
                uint16_t *row = plane.row(y0 + l);
                const uint16_t *column = a->at(0) + l;
                for (int x = 0; x < width; ++x)
                    row[x] = column[size_t(x) * size_t(lanes)];
            }
        });
    });

    const int blocks = (width + kLanes - 1) / kLanes;
    ParallelWork::run(blocks, maxThreads, [&] {
        auto lines = std::make_shared<std::array<Line, 2>>();
        auto inner = std::make_shared<std::vector<uint32_t>>();
        return std::function<void(int)>([&, lines, inner](int block) {
            const int x0 = block * kLanes;
            const int lanes = std::min(kLanes, width - x0);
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

int reachForSigma(double sigma)
{
    if (!(sigma > 0.0))
        return 0;
    return kPasses * (int(std::floor(boxRadiusForSigma(sigma))) + 2);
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
