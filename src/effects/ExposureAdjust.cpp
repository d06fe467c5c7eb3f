#include "effects/ExposureAdjust.h"

#include "effects/LinearLight.h"
#include "effects/ParallelWork.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ExposureAdjust {

namespace {
constexpr int kRowsPerItem = 32;
}

QImage exposureAdjust(const QImage &image, float ev, int maxThreads)
{
    if (image.isNull())
        return {};
    const bool opaque = !image.hasAlphaChannel();
    QImage out =
        image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.setDevicePixelRatio(1.0);
    // Straight 8-bit value -> scaled straight value; the scale is the same for every pixel.
    const double scale = std::exp2(double(ev));
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double linear = std::min(1.0, LinearLight::toLinear(v / 255.0) * scale);
        table[v] = uint8_t(std::lround(LinearLight::toEncoded(linear) * 255.0));
    }

    const int width = out.width();
    const int height = out.height();
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
                for (int x = 0; x < width; ++x) {
                    const QRgb px = line[x];
                    const int a = qAlpha(px);
                    if (a == 255) {
                        line[x] = qRgba(table[qRed(px)], table[qGreen(px)], table[qBlue(px)], a);
                    } else if (a != 0) {
                        const QRgb straight = qUnpremultiply(px);
                        line[x] = qPremultiply(qRgba(table[qRed(straight)], table[qGreen(straight)],
                                                     table[qBlue(straight)], a));
                    }
                }
            }
        });
    });
    return out;
}

} // namespace ExposureAdjust
