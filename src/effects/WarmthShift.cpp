#include "effects/WarmthShift.h"

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace WarmthShift {

PixelRows::RowOperation warmthShiftRows(float warmth)
{
    if (warmth == kNeutral || std::isnan(warmth))
        return {};
    const double t = std::clamp(double(warmth), double(kMinimum), double(kMaximum)) / 100.0;
    auto fixed = [](double gain) { return int64_t(std::lround(gain * 65536.0)); };
    const int64_t gr = fixed(std::exp(0.4 * t));
    const int64_t gg = fixed(std::exp(0.1 * t));
    const int64_t gb = fixed(std::exp(-0.4 * t));
    return [=](QRgb *row, int width, int) {
        for (int x = 0; x < width; ++x) {
            const LinearPixel::Rgb c = LinearPixel::decode(row[x]);
            const int Y = LinearPixel::luminance(c);
            if (Y == 0)
                continue;
            // Scaled components keep 16 fraction bits until the luminance is restored.
            const int64_t r = c.r * gr;
            const int64_t g = c.g * gg;
            const int64_t b = c.b * gb;
            const int64_t shifted = (13933 * r + 46871 * g + 4732 * b) >> 16;
            if (shifted <= 0)
                continue;
            auto back = [&](int64_t v) { return int((v * Y + shifted / 2) / shifted); };
            row[x] = LinearPixel::encode({back(r), back(g), back(b)}, qAlpha(row[x]));
        }
    };
}

QImage warmthShift(const QImage &image, float warmth, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, warmthShiftRows(warmth), maxThreads);
}

} // namespace WarmthShift
