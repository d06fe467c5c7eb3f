#include "effects/MotionBlur.h"

#include "effects/BlurPixels.h"
#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Method: take the axis the streak moves along faster as the main axis u (x or y) and the
// other as v, with slope t = dv / du (|t| <= 1). The pixels (u, j + round(u t)) for a fixed j
// form one digital line; every pixel lies on exactly one of them (j = v - round(u t)). Along
// a line the streak of a pixel is a window of 2n + 1 (+ 2 fractional) neighbours, so each
// line is one sliding sum. Lines are independent, which makes them the unit of work.

namespace MotionBlur {

namespace {

using BlurPixels::Mode;

struct Geometry
{
    const uchar *sourceBits = nullptr;
    qsizetype sourceStride = 0;
    const uchar *weightBits = nullptr;
    qsizetype weightStride = 0;
    uchar *outBits = nullptr;
    qsizetype outStride = 0;
    bool vertical = false; // main axis is y
    int U = 0;             // pixels along the main axis
    int V = 0;             // pixels across
    double slope = 0.0;
    int reach = 0;        // full-weight taps |k| <= reach
    int64_t edge = 0;     // weight of the taps at +-(reach + 1), of 256
    double inverse = 1.0; // 1 / total weight
    int jFirst = 0;
    int lines = 0;
    std::vector<int> shifts; // round(u t) for u in 0..U-1
};

inline int shiftAt(const Geometry &g, int u)
{
    if (u >= 0 && u < g.U)
        return g.shifts[size_t(u)];
    return int(std::floor(u * g.slope + 0.5));
}

template <Mode M> class LineWorker
{
    using Pixels = BlurPixels::Pixels<M>;
    static constexpr int C = Pixels::C;

public:
    explicit LineWorker(const Geometry &g) : m_g(g) {}

    void operator()(int j)
    {
        const Geometry &g = m_g;
        // Main-axis span of the line that lies inside the image.
        int first = 0;
        int last = g.U - 1;
        auto inside = [&](int u) {
            const int v = j + g.shifts[size_t(u)];
            return v >= 0 && v < g.V;
        };
        // shifts are monotonic: the inside part is one run; find it from both ends.
        if (g.slope >= 0.0) {
            first = int(std::lower_bound(g.shifts.begin(), g.shifts.end(), -j) - g.shifts.begin());
            last = int(std::upper_bound(g.shifts.begin(), g.shifts.end(), g.V - 1 - j) -
                       g.shifts.begin()) -
                   1;
        } else {
            first = int(std::lower_bound(g.shifts.begin(), g.shifts.end(), g.V - 1 - j,
                                         std::greater<int>()) -
                        g.shifts.begin());
            last = int(std::upper_bound(g.shifts.begin(), g.shifts.end(), -j, std::greater<int>()) -
                       g.shifts.begin()) -
                   1;
        }
        if (first > last || !inside(first))
            return;
        const int R = g.reach;
        const int begin = first - R - 1;
        const int end = last + R + 1; // inclusive
        const int length = end - begin + 1;
        m_line.resize(size_t(length) * C);
        for (int u = begin; u <= end; ++u) {
            const int uu = std::clamp(u, 0, g.U - 1);
            const int vv = std::clamp(j + shiftAt(g, u), 0, g.V - 1);
            const int x = g.vertical ? vv : uu;
            const int y = g.vertical ? uu : vv;
            const QRgb px = reinterpret_cast<const QRgb *>(g.sourceBits + y * g.sourceStride)[x];
            int weight = 255;
            if constexpr (Pixels::kWeighted)
                weight =
                    qGreen(reinterpret_cast<const QRgb *>(g.weightBits + y * g.weightStride)[x]);
            Pixels::linearise(px, weight, m_line.data() + size_t(u - begin) * C);
        }
        auto at = [&](int u) { return m_line.data() + size_t(u - begin) * C; };
        int64_t inner[C] = {};
        for (int u = first - R; u <= first + R; ++u) {
            const uint16_t *p = at(u);
            for (int k = 0; k < C; ++k)
                inner[k] += p[k];
        }
        for (int u = first; u <= last; ++u) {
            int64_t total[C];
            const uint16_t *before = at(u - R - 1);
            const uint16_t *after = at(u + R + 1);
            for (int k = 0; k < C; ++k)
                total[k] = 256 * inner[k] + g.edge * (int64_t(before[k]) + after[k]);
            const int v = j + g.shifts[size_t(u)];
            const int x = g.vertical ? v : u;
            const int y = g.vertical ? u : v;
            reinterpret_cast<QRgb *>(g.outBits + y * g.outStride)[x] =
                Pixels::store(total, g.inverse);
            if (u < last) {
                const uint16_t *leaving = at(u - R);
                for (int k = 0; k < C; ++k)
                    inner[k] += int64_t(after[k]) - leaving[k];
            }
        }
    }

private:
    const Geometry &m_g;
    std::vector<uint16_t> m_line;
};

template <Mode M> void blurLines(const Geometry &g, int maxThreads)
{
    constexpr int kLinesPerItem = 8;
    const int items = (g.lines + kLinesPerItem - 1) / kLinesPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        auto worker = std::make_shared<LineWorker<M>>(g);
        return std::function<void(int)>([worker, &g](int item) {
            const int j0 = g.jFirst + item * kLinesPerItem;
            const int j1 = std::min(g.jFirst + g.lines, j0 + kLinesPerItem);
            for (int j = j0; j < j1; ++j)
                (*worker)(j);
        });
    });
}

QImage blur(const QImage &image, const QImage *weights, double length, float angleDegrees,
            int maxThreads)
{
    if (image.isNull() || length > 100000.0)
        return {};
    QImage source = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    source.setDevicePixelRatio(1.0);
    const bool streaks = length >= 1.0;
    if (!streaks && !weights)
        return source;
    QImage mask;
    if (weights) {
        mask = weights->convertToFormat(QImage::Format_RGB32);
        if (mask.isNull())
            return {};
    }
    const bool opaque = BlurPixels::isOpaque(source);

    const double angle = std::isfinite(angleDegrees) ? double(angleDegrees) * M_PI / 180.0 : 0.0;
    const double dx = std::cos(angle);
    const double dy = -std::sin(angle); // image rows grow downward
    Geometry g;
    g.vertical = std::abs(dy) > std::abs(dx);
    g.U = g.vertical ? source.height() : source.width();
    g.V = g.vertical ? source.width() : source.height();
    g.slope = g.vertical ? dx / dy : dy / dx;
    // Tap k covers [k - 1/2, k + 1/2] of the main axis; the streak covers [-half, half].
    const double half = streaks ? length / 2.0 * std::max(std::abs(dx), std::abs(dy)) : 0.0;
    const double full = std::max(0.0, half - 0.5);
    g.reach = int(std::floor(full));
    g.edge = std::lround((full - g.reach) * 256.0);
    if (g.edge == 256) {
        ++g.reach;
        g.edge = 0;
    }
    g.inverse = 1.0 / double(256 * (2 * int64_t(g.reach) + 1) + 2 * g.edge);
    g.shifts.resize(size_t(g.U));
    for (int u = 0; u < g.U; ++u)
        g.shifts[size_t(u)] = int(std::floor(u * g.slope + 0.5));
    const auto [low, high] = std::minmax_element(g.shifts.begin(), g.shifts.end());
    g.jFirst = -*high;
    g.lines = (g.V - 1 - *low) - g.jFirst + 1;

    QImage out(source.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.setColorSpace(source.colorSpace());
    g.sourceBits = source.constBits();
    g.sourceStride = source.bytesPerLine();
    if (weights) {
        g.weightBits = mask.constBits();
        g.weightStride = mask.bytesPerLine();
    }
    g.outBits = out.bits();
    g.outStride = out.bytesPerLine();

    if (weights)
        opaque ? blurLines<Mode::WeightedOpaque>(g, maxThreads)
               : blurLines<Mode::WeightedAlpha>(g, maxThreads);
    else
        opaque ? blurLines<Mode::Opaque>(g, maxThreads) : blurLines<Mode::Alpha>(g, maxThreads);
    return out;
}

} // namespace

double lengthFor(float amount, int width)
{
    return double(std::clamp(amount, kMinimum, kMaximum)) * width / 1000.0;
}

QImage motionBlur(const QImage &image, double length, float angleDegrees, int maxThreads)
{
    return blur(image, nullptr, length, angleDegrees, maxThreads);
}

QImage weightedMotionBlur(const QImage &image, const QImage &weights, double length,
                          float angleDegrees, int maxThreads)
{
    if (weights.isNull() || weights.size() != image.size())
        return {};
    return blur(image, &weights, length, angleDegrees, maxThreads);
}

} // namespace MotionBlur
