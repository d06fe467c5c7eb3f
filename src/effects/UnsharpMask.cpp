/*
 * Sharpens by adding a scaled copy of the difference between a picture's luma and its blur.
 * unsharpRows blurs the whole luma plane up front and returns an operation holding it, so rows can
 * then be overwritten in place without disturbing the blur; unsharpMask maps that operation over
 * an image.
 */
#include "effects/UnsharpMask.h"

#include "effects/LumaPlane.h"
#include "effects/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace UnsharpMask {

double sigmaFor(int width)
{
    return width / 2000.0;
}

PixelRows::RowOperation unsharpRows(const QImage &image, float sharpness, int maxThreads,
                                    int pictureWidth)
{
    // Written as a negated test so that NaN also yields the empty operation.
    if (!(sharpness > kNeutral) || image.isNull())
        return {};
    auto blurred = std::make_shared<PlaneBlur::Plane>(LumaPlane::lumaOf(
        image, [](uint16_t v) { return v; }, maxThreads));
    PlaneBlur::gaussianBlur(*blurred, sigmaFor(pictureWidth > 0 ? pictureWidth : image.width()),
                            maxThreads);
    // Levels per luma step: a = 1.5 s / 100, and a luma step of 257 is one stored level.
    const float amount = float(1.5 * std::min(sharpness, kMaximum) / 100.0 * 65535.0 / 257.0);
    // At sharpness 100 amount is 1.5 × 255 = 382.5, so a luma 0.1 above its blur passes 38.25
    // levels to addLevels.
    return [blurred, amount](QRgb *row, int begin, int end, int y) {
        const int n = end - begin;
        // Kept per thread, so rows reuse one buffer.
        thread_local std::vector<float> luma;
        luma.resize(size_t(std::max(0, n)));
        LumaPlane::lumaRow(row + begin, n, luma.data());
        const uint16_t *b = blurred->row(y) + begin;
        for (int x = 0; x < n; ++x)
            luma[size_t(x)] = (luma[size_t(x)] - float(b[x]) / 65535.0f) * amount;
        LumaPlane::addLevels(row + begin, n, luma.data());
    };
}

QImage unsharpMask(const QImage &image, float sharpness, int maxThreads)
{
    return PixelRows::mapRowsOrKeep(image, unsharpRows(image, sharpness, maxThreads), maxThreads);
}

} // namespace UnsharpMask
