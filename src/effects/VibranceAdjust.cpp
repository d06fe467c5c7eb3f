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
    const float k =
        float((std::clamp(double(vividness), 0.0, double(kMaximum)) - kNeutral) / kNeutral);
    return [k](QRgb *row, int begin, int end, int) {
        const LinearPixel::Tables tables;
        for (int x = begin; x < end; ++x) {
            const LinearPixel::Rgb c = tables.decode(row[x]);
            const int high = std::max({c.r, c.g, c.b});
            if (high == 0)
                continue;
            const int low = std::min({c.r, c.g, c.b});
            // 1 - S = low / high.
            const float factor = 1.0f + k * float(low) / float(high);
            const float Y = float(LinearPixel::luminance(c));
            auto move = [&](int v) { return int(Y + (float(v) - Y) * factor + 0.5f); };
            row[x] = tables.encode({move(c.r), move(c.g), move(c.b)}, qAlpha(row[x]));
        }
    };
}

QImage vibranceAdjust(const QImage &image, float vividness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, vibranceAdjustRows(vividness), maxThreads);
}

} // namespace VibranceAdjust
