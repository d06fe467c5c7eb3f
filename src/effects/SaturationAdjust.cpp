#include "effects/SaturationAdjust.h"

#include "effects/LinearPixel.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace SaturationAdjust {

PixelRows::RowOperation saturationAdjustRows(float saturation)
{
    if (saturation == kNeutral || std::isnan(saturation))
        return {};
    const auto k = int64_t(
        std::lround(std::clamp(double(saturation), 0.0, double(kMaximum)) / kNeutral * 65536.0));
    return [k](QRgb *row, int begin, int end, int) {
        const LinearPixel::Tables tables;
        for (int x = begin; x < end; ++x) {
            const LinearPixel::Rgb c = tables.decode(row[x]);
            const int Y = LinearPixel::luminance(c);
            auto move = [&](int v) { return Y + int(((v - Y) * k + 32768) >> 16); };
            row[x] = tables.encode({move(c.r), move(c.g), move(c.b)}, qAlpha(row[x]));
        }
    };
}

QImage saturationAdjust(const QImage &image, float saturation, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, saturationAdjustRows(saturation), maxThreads);
}

} // namespace SaturationAdjust
