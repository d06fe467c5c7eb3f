/*
 * Computes a brush's falloff from its hardness and rasterises it into a square white image,
 * averaging the falloff over sample points inside each pixel.
 */
#include "paint/BrushStampProfile.h"

#include <algorithm>
#include <cmath>

namespace BrushStampProfile {

float coverage(float r, float hardness)
{
    const float h = std::clamp(hardness, 0.0f, 1.0f);
    // Together with the next test this keeps the division below from dividing by zero: at h = 1, r
    // = 1 returns here and anything larger returns there.
    if (r <= h)
        return 1.0f;
    if (r >= 1.0f)
        return 0.0f;
    const float t = (r - h) / (1.0f - h);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

QImage stampImage(float hardness, int size)
{
    constexpr int kGrid = 4;
    QImage image(size, size, QImage::Format_ARGB32);
    const double half = size / 2.0;
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            double sum = 0.0;
            for (int sy = 0; sy < kGrid; ++sy) {
                for (int sx = 0; sx < kGrid; ++sx) {
                    const double px = x + (sx + 0.5) / kGrid - half;
                    const double py = y + (sy + 0.5) / kGrid - half;
                    sum += coverage(float(std::sqrt(px * px + py * py) / half), hardness);
                }
            }
            // With 8 of the 16 samples at full coverage, 8 / 16 * 255 = 127.5 rounds to 128.
            const int alpha = int(std::lround(sum / (kGrid * kGrid) * 255.0));
            row[x] = qRgba(255, 255, 255, alpha);
        }
    }
    return image;
}

} // namespace BrushStampProfile
