#include "effects/VibranceAdjust.h"

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace VibranceAdjust {

PixelRows::RowOperation vibranceAdjustRows(float vividness)
{
    if (vividness == kNeutral || std::isnan(vividness))
        return {};
    const auto k = int64_t(std::lround(
        (std::clamp(double(vividness), 0.0, double(kMaximum)) - kNeutral) / kNeutral * 65536.0));
    return [k](QRgb *row, int width, int) {
        for (int x = 0; x < width; ++x) {
            const LinearPixel::Rgb c = LinearPixel::decode(row[x]);
            const int high = std::max({c.r, c.g, c.b});
            if (high == 0)
                continue;
            const int low = std::min({c.r, c.g, c.b});
            // 1 - S and the factor, both 16.16 fixed point.
            const int64_t pale = (int64_t(low) << 16) / high;
            const int64_t factor = 65536 + ((k * pale) >> 16);
            const int Y = LinearPixel::luminance(c);
            auto move = [&](int v) { return Y + int(((v - Y) * factor + 32768) >> 16); };
            row[x] = LinearPixel::encode({move(c.r), move(c.g), move(c.b)}, qAlpha(row[x]));
        }
    };
}

QImage vibranceAdjust(const QImage &image, float vividness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, vibranceAdjustRows(vividness), maxThreads);
}

} // namespace VibranceAdjust
