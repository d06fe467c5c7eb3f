#include "effects/MaskFeather.h"

#include "effects/ParallelWork.h"
#include "effects/PlaneBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace MaskFeather {

double sigmaFor(float edgeBlur, int width)
{
    // The sigma grows with the width: an edge blur of 50 gives 10 pixels at width 1000 and 40 at
    // width 4000.
    return double(std::clamp(edgeBlur, kMinimum, kMaximum)) * width / 5000.0;
}

double spreadFor(float edgeBlur, int width)
{
    return 2.0 * sigmaFor(edgeBlur, width);
}

int reachFor(float edgeBlur, int width)
{
    if (!(edgeBlur > kNeutral))
        return 0;
    return int(std::ceil(spreadFor(edgeBlur, width))) +
           PlaneBlur::reachForSigma(sigmaFor(edgeBlur, width));
}

namespace {

// Scratch lines of one worker: the padded line and the two running maxima, and the grown line
// for the whole and the next larger window.
struct Lines
{
    std::vector<uint16_t> padded, forward, backward, inner, outer;
    Lines(int count, int lanes, int d)
        : padded(std::size_t(count + 2 * d + 2) * std::size_t(lanes)), forward(padded.size()),
          backward(padded.size()), inner(std::size_t(count) * std::size_t(lanes)),
          outer(inner.size())
    {
    }
};

// Into `out` (count x lanes, packed): the maximum over each window of 2 d + 1 values of `count`
// lines of `lanes` values side by side (line value i of lane j at in[i * stride + j]); outside
// the line counts as 0. Two running maxima per block of the window's length (van Herk, Gil and
// Werman): three comparisons a value whatever d is.
void windowMaximum(const uint16_t *in, std::size_t stride, int count, int lanes, int d,
                   Lines &lines, std::vector<uint16_t> &out)
{
    const int n = count + 2 * d;
    const int k = 2 * d + 1;
    const auto at = [lanes](int i) { return std::size_t(i) * std::size_t(lanes); };
    uint16_t *padded = lines.padded.data();
    std::fill(padded, padded + at(d), uint16_t(0));
    std::fill(padded + at(d + count), padded + at(n), uint16_t(0));
    for (int i = 0; i < count; ++i)
        std::copy_n(in + std::size_t(i) * stride, lanes, padded + at(i + d));
    for (int i = 0; i < n; ++i) {
        const uint16_t *f = padded + at(i);
        uint16_t *g = lines.forward.data() + at(i);
        if (i % k == 0)
            std::copy_n(f, lanes, g);
        else
            for (int j = 0; j < lanes; ++j)
                g[j] = std::max(g[j - lanes], f[j]);
    }
    for (int i = n - 1; i >= 0; --i) {
        const uint16_t *f = padded + at(i);
        uint16_t *h = lines.backward.data() + at(i);
        if (i == n - 1 || (i + 1) % k == 0)
            std::copy_n(f, lanes, h);
        else
            for (int j = 0; j < lanes; ++j)
                h[j] = std::max(h[j + lanes], f[j]);
    }
    // Output i's window is padded [i, i + 2 d].
    for (int i = 0; i < count; ++i) {
        const uint16_t *h = lines.backward.data() + at(i);
        const uint16_t *g = lines.forward.data() + at(i + 2 * d);
        uint16_t *o = out.data() + at(i);
        for (int j = 0; j < lanes; ++j)
            o[j] = std::max(h[j], g[j]);
    }
}

// One line grown by a fractional reach: the windows of floor(reach) and one more mixed by the
// fraction, so that the grown edge moves smoothly with the reach (and the preview's and the
// export's edges stay in proportion).
void growLine(uint16_t *line, std::size_t stride, int count, int lanes, double reach, Lines &lines)
{
    const int d = int(std::floor(reach));
    const int fraction = int(std::lround((reach - d) * 256.0));
    windowMaximum(line, stride, count, lanes, d, lines, lines.inner);
    if (fraction > 0)
        windowMaximum(line, stride, count, lanes, d + 1, lines, lines.outer);
    for (int i = 0; i < count; ++i) {
        const uint16_t *a = lines.inner.data() + std::size_t(i) * std::size_t(lanes);
        const uint16_t *b = lines.outer.data() + std::size_t(i) * std::size_t(lanes);
        uint16_t *o = line + std::size_t(i) * stride;
        for (int j = 0; j < lanes; ++j)
            o[j] = fraction > 0 ? uint16_t(a[j] + (((b[j] - a[j]) * fraction + 128) >> 8)) : a[j];
    }
}

// Grows the plane by the maximum over a square reaching `reach` each way: rows, then strips of
// columns.
void grow(PlaneBlur::Plane &plane, double reach, int maxThreads)
{
    if (!(reach > 0.0))
        return;
    const int d = int(std::floor(reach));
    constexpr int kRows = 16;
    constexpr int kLanes = 32;
    ParallelWork::run((plane.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>(
            [&, lines = std::make_shared<Lines>(plane.width, 1, d)](int item) {
                const int y1 = std::min(plane.height, (item + 1) * kRows);
                for (int y = item * kRows; y < y1; ++y)
                    growLine(plane.row(y), 1, plane.width, 1, reach, *lines);
            });
    });
    ParallelWork::run((plane.width + kLanes - 1) / kLanes, maxThreads, [&] {
        return std::function<void(int)>(
            [&, lines = std::make_shared<Lines>(plane.height, kLanes, d)](int item) {
                const int x0 = item * kLanes;
                growLine(plane.values.get() + x0, std::size_t(plane.width), plane.height,
                         std::min(kLanes, plane.width - x0), reach, *lines);
            });
    });
}

// Reads each row's weights into the plane, grows and blurs it, and hands each row back (the
// writer keeps the larger of it and the painted weight).
template <class Read, class Write>
bool feather(QSize size, float edgeBlur, int maxThreads, int pictureWidth, Read read, Write write)
{
    PlaneBlur::Plane plane = PlaneBlur::Plane::allocate(size.width(), size.height());
    if (!plane.values)
        return false;
    constexpr int kRows = 32;
    const int items = (plane.height + kRows - 1) / kRows;
    auto rows = [&](const std::function<void(int)> &row) {
        ParallelWork::run(items, maxThreads, [&] {
            return std::function<void(int)>([&](int item) {
                const int y1 = std::min(plane.height, (item + 1) * kRows);
                for (int y = item * kRows; y < y1; ++y)
                    row(y);
            });
        });
    };
    rows([&](int y) { read(y, plane.row(y)); });
    const int width = pictureWidth > 0 ? pictureWidth : plane.width;
    grow(plane, spreadFor(edgeBlur, width), maxThreads);
    PlaneBlur::gaussianBlur(plane, sigmaFor(edgeBlur, width), maxThreads);
    rows([&](int y) { write(y, static_cast<const uint16_t *>(plane.row(y))); });
    return true;
}

} // namespace

QImage featherMask(const QImage &mask, float edgeBlur, int maxThreads)
{
    if (!(edgeBlur > kNeutral))
        return mask;
    if (mask.isNull())
        return {};
    const QImage source = mask.convertToFormat(QImage::Format_RGB32);
    QImage out(source.size(), QImage::Format_RGB32);
    if (source.isNull() || out.isNull())
        return {};
    const int width = source.width();
    const bool done = feather(
        source.size(), edgeBlur, maxThreads, 0,
        [&](int y, uint16_t *values) {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < width; ++x)
                values[x] = uint16_t(qGreen(line[x]) * 257);
        },
        [&](int y, const uint16_t *values) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            const auto *painted = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qRgb(0, std::max((values[x] + 128) / 257, qGreen(painted[x])), 0);
        });
    return done ? out : QImage();
}

QImage featherPlane(const QImage &grey, float edgeBlur, int maxThreads, int pictureWidth)
{
    if (!(edgeBlur > kNeutral))
        return grey;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return {};
    QImage out(grey.size(), QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    const int width = grey.width();
    const bool done = feather(
        grey.size(), edgeBlur, maxThreads, pictureWidth,
        [&](int y, uint16_t *values) {
            const uchar *line = grey.constScanLine(y);
            for (int x = 0; x < width; ++x)
                values[x] = uint16_t(line[x] * 257);
        },
        [&](int y, const uint16_t *values) {
            const uchar *painted = grey.constScanLine(y);
            uchar *line = out.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = std::max(uchar((values[x] + 128) / 257), painted[x]);
        });
    return done ? out : QImage();
}

} // namespace MaskFeather
