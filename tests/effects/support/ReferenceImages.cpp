/*
 * Supplies what the image tests measure against: repeatable random pixels, the sRGB curve in both
 * directions, a brute-force disc average and a per-component comparison. The blur decodes the
 * source into a table of linear premultiplied doubles, averages that table over the disc, then
 * encodes the mean back to bytes. Blur and comparison convert their inputs to one premultiplied
 * format first, so callers may pass differing formats. No state is kept between calls.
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
    // The straight piece covers stored values up to 10; 128 takes the power piece and gives about
    // 0.216.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encoded(double linear)
{
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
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
                // Extra draws happen only with alpha, so from the second pixel on the same start
                // value gives other colours than the opaque picture.
                const int kind = int(random.bounded(4));
                a = kind == 0 ? 0 : kind == 1 ? 255 : int(random.bounded(256));
            }
            line[x] = qPremultiply(qRgba(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, a));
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
            double *p = &lin[(size_t(y) * w + x) * 4];
            const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            // The colour is divided by alpha before decoding, because the curve applies to
            // straight values: component 64 at alpha 128 is 127.5 straight, 0.214 linear, 0.107
            // premultiplied.
            for (int k = 0; k < 3; ++k)
                p[k] = a == 0 ? 0.0 : linear(255.0 * std::min(c[k], a) / a) * a / 255.0;
            p[3] = a / 255.0;
        }
    }
    // Radius 1.5 gives reach 1 and takes all nine offsets (2 <= 2.25); below 1 only the pixel
    // itself counts.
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
                    // Clamped samples repeat the border pixels and are counted too, so the divisor
                    // is the same everywhere.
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
            // Leaving here also keeps a mean alpha of zero out of the division below.
            if (a8 == 0) {
                line[x] = 0;
                continue;
            }
            int c[3];
            // Encoding works on the straight colour, and multiplying by the rounded alpha keeps
            // each component at or below it.
            for (int k = 0; k < 3; ++k)
                c[k] = int(std::lround(encoded(sum[k] / count / a) * a8 / 255.0));
            line[x] = qRgba(c[0], c[1], c[2], a8);
        }
    }
    return out;
}

int maxDifference(const QImage &a, const QImage &b)
{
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

} // namespace ReferenceImages
