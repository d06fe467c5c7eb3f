#include "effects/MaskFeather.h"

#include "effects/ParallelWork.h"
#include "effects/PlaneBlur.h"

#include <algorithm>
#include <cmath>

namespace MaskFeather {

double sigmaFor(float edgeBlur, int width)
{
    return double(std::clamp(edgeBlur, kMinimum, kMaximum)) * width / 5000.0;
}

namespace {

// Reads each row's weights into the plane, blurs it, and hands each blurred row back.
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
    PlaneBlur::gaussianBlur(
        plane, sigmaFor(edgeBlur, pictureWidth > 0 ? pictureWidth : plane.width), maxThreads);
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
            for (int x = 0; x < width; ++x)
                line[x] = qRgb(0, (values[x] + 128) / 257, 0);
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
            uchar *line = out.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = uchar((values[x] + 128) / 257);
        });
    return done ? out : QImage();
}

} // namespace MaskFeather
