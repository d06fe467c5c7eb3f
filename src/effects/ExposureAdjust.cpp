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
    return exposureToward(image, ev, QColor(0, 0, 0), maxThreads);
}

QImage exposureToward(const QImage &image, float ev, const QColor &toward, int maxThreads)
{
    if (image.isNull())
        return {};
    const bool opaque = !image.hasAlphaChannel();
    QImage out =
        image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.setDevicePixelRatio(1.0);
    // Straight 8-bit value -> scaled straight value; the scale is the same for every pixel,
    // so each channel needs one table.
    const double scale = std::exp2(double(ev));
    const QColor target = toward.isValid() ? toward.toRgb() : QColor(0, 0, 0);
    const std::array<double, 3> targets{LinearLight::toLinear(target.redF()),
                                        LinearLight::toLinear(target.greenF()),
                                        LinearLight::toLinear(target.blueF())};
    std::array<std::array<uint8_t, 256>, 3> tables{};
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const double t = targets[size_t(c)];
            const double linear =
                std::clamp(t + (LinearLight::toLinear(v / 255.0) - t) * scale, 0.0, 1.0);
            tables[size_t(c)][size_t(v)] =
                uint8_t(std::lround(LinearLight::toEncoded(linear) * 255.0));
        }
    }
    const auto &red = tables[0];
    const auto &green = tables[1];
    const auto &blue = tables[2];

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
                        line[x] = qRgba(red[qRed(px)], green[qGreen(px)], blue[qBlue(px)], a);
                    } else if (a != 0) {
                        const QRgb straight = qUnpremultiply(px);
                        line[x] = qPremultiply(qRgba(red[qRed(straight)], green[qGreen(straight)],
                                                     blue[qBlue(straight)], a));
                    }
                }
            }
        });
    });
    return out;
}

QImage brightnessAdjust(const QImage &image, float brightness, int maxThreads)
{
    if (brightness == kBrightnessNeutral || std::isnan(brightness))
        return image;
    const float b = std::clamp(brightness, kBrightnessMinimum, kBrightnessMaximum);
    return exposureAdjust(image, b / 50.0f, maxThreads);
}

} // namespace ExposureAdjust
