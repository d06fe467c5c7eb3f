/*
 * Replaces a picture by square cells of one colour each, then shifts the colour of each cell by
 * random offsets. cellSide turns the settings into a side in pixels, cellMeans averages into a new
 * opaque image, and addCellNoise changes such an image in place. Both of the latter work out the
 * grid from the side they are given, so they need the same side to agree on the cells. One
 * parallel item is one row of cells, so no two items write the same scan line.
 */
#include "effects/Pixelation.h"

#include "effects/BlurRadius.h"
#include "effects/CoreFilterObject.h"
#include "effects/ParallelWork.h"
#include "effects/Utils.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace Pixelation {

namespace {

// Rounds up, so a remainder gets a cell of its own: length 10 with side 4 gives 3 cells, the last
// 2 pixels wide.
int cellsAcross(int length, int side)
{
    return (length + side - 1) / side;
}

} // namespace

// A positive cell setting wins over the blur amount: 12 at width 2000 gives 12 * 2000 / 1000 = 24
// pixels.
int cellSide(const std::shared_ptr<const CoreFilterObject> &settings, double width)
{
    const float cell = floatSetting(settings, &CoreFilterObject::pixelCell);
    const double side =
        cell > 0.0f
            ? double(cell) * width / 1000.0
            : 2.0 *
                  double(blurRadius(floatSetting(settings, &CoreFilterObject::blurAmount), width));
    // The test is negated because NaN fails every comparison and so lands here too, before lround
    // has to fit the value into an int.
    if (!(side < 1e6)) // not a number, or beyond any picture
        return 1000000;
    return std::max(2, int(std::lround(side)));
}

QImage cellMeans(const QImage &image, int side)
{
    if (image.isNull() || side < 1)
        return {};
    const QImage source = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage out(source.size(), QImage::Format_RGB32);
    if (source.isNull() || out.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    const int w = source.width();
    const int h = source.height();
    const int columns = cellsAcross(w, side);
    // Four running sums per cell: red, green, blue and the weight. An opaque pixel weighs 255, so
    // one formula serves both formats.
    const std::function<void(int)> cellRow = [&](int row) {
        const int y0 = row * side;
        const int y1 = std::min(h, y0 + side);
        std::vector<uint64_t> sums(static_cast<size_t>(columns) * 4, 0);
        for (int y = y0; y < y1; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                uint64_t *s = &sums[size_t(x / side) * 4];
                s[0] += uint64_t(qRed(line[x]));
                s[1] += uint64_t(qGreen(line[x]));
                s[2] += uint64_t(qBlue(line[x]));
                s[3] += alpha ? uint64_t(qAlpha(line[x])) : 255u;
            }
        }
        std::vector<QRgb> values(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const uint64_t *s = &sums[size_t(c) * 4];
            // Premultiplied sums over the alpha's sum: the mean colour of what is seen.
            const auto mean = [&](uint64_t sum) {
                // Half the divisor is added to round to nearest: opaque values 10 and 13 give (23
                // * 255 + 255) / 510 = 12. A cell with no alpha at all becomes black instead of
                // dividing by zero.
                return s[3] ? int((sum * 255 + s[3] / 2) / s[3]) : 0;
            };
            values[size_t(c)] = qRgb(mean(s[0]), mean(s[1]), mean(s[2]));
        }
        for (int y = y0; y < y1; ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = values[size_t(x / side)];
        }
    };
    ParallelWork::run(cellsAcross(h, side), 0, [&] { return cellRow; });
    return out;
}

bool addCellNoise(QImage &image, int side)
{
    if (image.isNull() || side < 1 || image.format() != QImage::Format_RGB32)
        return false;
    const int w = image.width();
    const int h = image.height();
    const int columns = cellsAcross(w, side);
    // The added half keeps the result strictly between 0 and 1, so the logarithm below never sees
    // 0.
    const auto uniform = [](quint32 bits) { return (double(bits) + 0.5) / 4294967296.0; };
    const auto moved = [](int value, int offset) { return std::clamp(value + offset, 0, 255); };
    // A row of cells at a time, so small cells on a large photo hold no table of every cell.
    const auto makeWorker = [&] {
        // The two buffers belong to the closure, so each thread has its own and reuses it from one
        // row of cells to the next.
        return std::function<void(int)>([&, entropy = std::vector<quint32>(),
                                         offsets = std::vector<int>()](int row) mutable {
            // Two uniform draws per normal one (Box-Muller), three components a cell.
            entropy.resize(size_t(columns) * 6);
            offsets.resize(size_t(columns) * 3);
            QRandomGenerator::system()->fillRange(entropy.data(), qsizetype(entropy.size()));
            for (size_t i = 0; i < offsets.size(); ++i) {
                const double u = uniform(entropy[2 * i]);
                const double v = uniform(entropy[2 * i + 1]);
                const double normal =
                    std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
                // The smallest possible u limits the normal value to about 6.8, so an offset stays
                // within about 650 levels before clamping.
                offsets[i] = int(std::lround(normal * kNoiseSigma));
            }
            for (int y = row * side; y < std::min(h, (row + 1) * side); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    const int *o = &offsets[size_t(x / side) * 3];
                    const QRgb p = line[x];
                    line[x] =
                        qRgb(moved(qRed(p), o[0]), moved(qGreen(p), o[1]), moved(qBlue(p), o[2]));
                }
            }
        });
    };
    ParallelWork::run(cellsAcross(h, side), 0, makeWorker);
    return true;
}

} // namespace Pixelation
