/*
 * Makes repeatable test pictures and slow, plainly written versions of filter results that faster
 * code can be measured against. The pictures come from a seeded generator, so a failure can be
 * reproduced from the size and seed. The disc blur decodes its input to linear light in double
 * precision, averages there and encodes once at the end, so rounding to 8 bits happens only on
 * output. The two comparison functions convert both images to one format first, so differences are
 * counted on the same components.
 */
#include "ReferenceImages.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ReferenceImages {

double linear(double encoded8)
{
    const double c = encoded8 / 255.0;
    // Small values take the straight part of the sRGB curve: 10 / 255 is 0.039, below the limit,
    // and gives 0.0030. The rest take the power part, where 255 gives 1.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encoded(double linear)
{
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    // The clamp catches sums that drift just outside [0, 1]. The result is left unrounded so that
    // a caller can measure its distance from an 8-bit value.
    return std::clamp(c, 0.0, 1.0) * 255.0;
}

QImage randomImage(QSize size, bool alpha, quint32 start)
{
    QRandomGenerator random(start);
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 v = random.generate();
            int a = 255;
            if (alpha) {
                const int kind = int(random.bounded(4));
                // A quarter of the pixels are forced transparent and a quarter opaque, because
                // those two cases would be rare if alpha were simply drawn from 0 to 255.
                a = kind == 0 ? 0 : kind == 1 ? 255 : int(random.bounded(256));
            }
            // Premultiplying keeps each colour component at or below alpha, as the format
            // requires; with alpha 0 the whole pixel becomes 0.
            line[x] = qPremultiply(qRgba(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, a));
        }
    }
    return image;
}

QImage detailedPhoto(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            // Red stays within 30 to 210, green within 30 to 190 and blue within 90 to 160, so the
            // smooth part never clips, even with the grain added later.
            line[x] = qRgb(int(120 + 90 * std::sin(5.0 * u + 1.5 * v)),
                           int(110 + 80 * std::cos(3.0 * v - 4.0 * u)), int(90 + 70 * u * v));
        }
    }
    // Hard-edged blocks of full contrast.
    for (int i = 0; i < 40; ++i) {
        const int x0 = int(random.bounded(w)), y0 = int(random.bounded(h));
        // The inner max keeps the bound at 1 or more for pictures narrower than 6 pixels. A block
        // that runs over the right or bottom edge is cut off when filled.
        const int bw = 5 + int(random.bounded(std::max(1, w / 6)));
        const int bh = 5 + int(random.bounded(std::max(1, h / 6)));
        const QRgb colour = random.bounded(2) ? qRgb(250, 250, 245) : qRgb(5, 8, 12);
        for (int y = y0; y < std::min(h, y0 + bh); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)) + x0, std::min(bw, w - x0),
                        colour);
    }
    // Lines of text: 7 x 11 cells of random strokes, dark on light or light on dark.
    for (int ty = 20; ty + 11 < h; ty += 3 * h / 11) {
        const bool dark = random.bounded(2);
        for (int y = ty - 3; y < ty + 14; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), w,
                        dark ? qRgb(235, 232, 225) : qRgb(20, 22, 30));
        for (int cx = 4; cx + 7 < w; cx += 9) {
            for (int k = 0; k < 4; ++k) {
                // A stroke is either a row 7 pixels long at one of 11 heights or a column 11
                // pixels long at one of 7 places. Cells start 9 pixels apart, which leaves a gap
                // of 2 between glyphs.
                const bool across = random.bounded(2);
                const int at = int(random.bounded(across ? 11 : 7));
                for (int t = 0; t < (across ? 7 : 11); ++t) {
                    const int x = cx + (across ? t : at), y = ty + (across ? at : t);
                    reinterpret_cast<QRgb *>(image.scanLine(y))[x] =
                        dark ? qRgb(10, 10, 15) : qRgb(245, 245, 240);
                }
            }
        }
    }
    // Grain.
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // One offset from -12 to 12 serves all three channels, so the grain changes brightness
            // and hardly the hue. Values near the ends are clamped: 5 - 12 becomes 0.
            const int n = int(random.bounded(25)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

QImage referenceDiscBlur(const QImage &image, double radius)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    // Linear premultiplied components and alpha, each in [0, 1].
    std::vector<double> lin(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(line[x]);
            // The curve applies to plain colour, so alpha is divided out, the value decoded and
            // alpha multiplied back in. With alpha 128 and component 64 that is 127.5, linear
            // 0.214, stored as 0.107. Alpha 0 is handled apart to avoid dividing by it.
            double *p = &lin[(size_t(y) * w + x) * 4];
            const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int k = 0; k < 3; ++k)
                p[k] = a == 0 ? 0.0 : linear(255.0 * std::min(c[k], a) / a) * a / 255.0;
            p[3] = a / 255.0;
        }
    }
    // Whole offsets beyond the floor cannot lie in the disc. For radius 2.5 the reach is 2 and the
    // four corners (8 > 6.25) drop out, leaving 21 samples.
    const int reach = int(std::floor(radius));
    const double r2 = radius * radius;
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double sum[4] = {0, 0, 0, 0};
            long count = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    if (double(dx) * dx + double(dy) * dy > r2)
                        continue;
                    // Offsets past the border read the nearest edge pixel again, so the sample
                    // count is the same for each pixel of the picture.
                    const int sx = std::clamp(x + dx, 0, w - 1);
                    const int sy = std::clamp(y + dy, 0, h - 1);
                    const double *p = &lin[(size_t(sy) * w + sx) * 4];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += p[k];
                    ++count;
                }
            }
            const double a = sum[3] / count;
            const int a8 = int(std::lround(a * 255.0));
            // Leaving here also keeps the division by a below away from zero.
            if (a8 == 0) {
                line[x] = 0;
                continue;
            }
            int c[3];
            // Dividing by alpha gives the plain linear colour, which is encoded and then
            // premultiplied with the rounded alpha, so no component can exceed a8.
            for (int k = 0; k < 3; ++k)
                c[k] = int(std::lround(encoded(sum[k] / count / a) * a8 / 255.0));
            line[x] = qRgba(c[0], c[1], c[2], a8);
        }
    }
    return out;
}

int maxDifference(const QImage &a, const QImage &b)
{
    // A caller that tests only an upper limit would take -1 for a match, so compare with 0 or
    // check the sizes as well.
    if (a.size() != b.size())
        return -1;
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(pa.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])),
                              std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x])),
                              std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return worst;
}

Differences differences(const QImage &a, const QImage &b, double quantile)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Byte differences lie between 0 and 255, so a histogram gives the exact quantile without
    // sorting.
    std::vector<int64_t> counts(256, 0);
    int64_t total = 0, sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // Alpha is counted like a colour. Two opaque images whose red, green and blue all
            // differ by 4 have a mean of 3, not 4.
            for (int shift = 0; shift < 32; shift += 8) {
                const int d =
                    std::abs(int((p[col] >> shift) & 0xff) - int((q[col] >> shift) & 0xff));
                ++counts[size_t(d)];
                sum += d;
                ++total;
            }
        }
    }
    Differences result;
    result.mean = total ? double(sum) / double(total) : 0.0;
    int64_t seen = 0;
    for (int d = 0; d < 256; ++d) {
        seen += counts[size_t(d)];
        // Takes the smallest difference that covers the asked share: with 400 components and 0.99,
        // the first at which 396 have been seen. For empty images 0 >= 0 holds at once and the
        // result is 0.
        if (double(seen) >= quantile * double(total)) {
            result.quantile = d;
            break;
        }
    }
    return result;
}

} // namespace ReferenceImages
