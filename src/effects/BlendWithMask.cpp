/*
 * Mixes an image over a background by the weights of a grey mask, row by row in parallel. All
 * three inputs are first brought to a 32-bit premultiplied layout so that one loop serves them.
 * The result has the size of the image; the background and the mask are aligned at its top left
 * and may be smaller. Null input or a failed conversion or allocation gives a null image.
 */
#include "effects/BlendWithMask.h"

#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <algorithm>

namespace BlendWithMask {

namespace {

constexpr int kRowsPerItem = 32;

// RGB32 already has the premultiplied layout (alpha 0xff): no copy for it.
QImage premultiplied32(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage blendWithMask(const QImage &image, const QImage &background, const QImage &mask,
                     int maxThreads)
{
    if (image.isNull() || background.isNull() || mask.isNull())
        return {};
    // Where the background does not reach, pixels can become fully transparent, so a smaller
    // background calls for a result with alpha even if both images are opaque.
    const bool opaque = !image.hasAlphaChannel() && !background.hasAlphaChannel() &&
                        background.width() >= image.width() &&
                        background.height() >= image.height();
    const QImage front = premultiplied32(image);
    const QImage back = premultiplied32(background);
    const QImage weights = premultiplied32(mask);
    QImage out(front.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (front.isNull() || back.isNull() || weights.isNull() || out.isNull())
        return {};
    out.setColorSpace(image.colorSpace());

    const int width = front.width();
    const int height = front.height();
    // bits() may detach the image's data, so it is called once before the threads start; they then
    // write through the plain pointer.
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    // Rounded up so that the last rows get an item too: 70 rows give 3 items, the last with 6
    // rows. Items cover separate rows and do not write to each other's.
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                const auto *f = reinterpret_cast<const QRgb *>(front.constScanLine(y));
                auto *o = reinterpret_cast<QRgb *>(outBits + y * outStride);
                const auto *b = y < back.height()
                                    ? reinterpret_cast<const QRgb *>(back.constScanLine(y))
                                    : nullptr;
                const auto *m = y < weights.height()
                                    ? reinterpret_cast<const QRgb *>(weights.constScanLine(y))
                                    : nullptr;
                // A missing row counts as width 0, which lets the loop below treat missing rows
                // and missing columns alike.
                const int backWidth = b ? std::min(width, back.width()) : 0;
                const int maskWidth = m ? std::min(width, weights.width()) : 0;
                for (int x = 0; x < width; ++x) {
                    // The channels of a grey mask are equal, so green stands for the weight.
                    // Outside the mask the weight is 0 and the background shows.
                    const uint32_t weight = x < maskWidth ? uint32_t(qGreen(m[x])) : 0u;
                    const uint32_t under = x < backWidth ? b[x] : 0u;
                    // The two end weights copy a pixel unchanged, which keeps it exact and skips
                    // the mixing.
                    o[x] = weight == 0     ? under
                           : weight == 255 ? f[x]
                                           : mixPixel(f[x], under, weight);
                }
            }
        });
    });
    return out;
}

} // namespace BlendWithMask
