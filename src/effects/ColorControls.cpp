/*
 * Applies saturation, brightness and contrast in one pass over a 16-bit straight-alpha copy of the
 * picture, in parallel blocks of rows. The source is left untouched; its format only decides how
 * deep the result is and whether it keeps an alpha channel.
 */
#include "effects/ColorControls.h"

#include "effects/ParallelWork.h"

#include <QColorSpace>
#include <QRgba64>
#include <algorithm>
#include <cmath>

namespace ColorControls {

namespace {

constexpr int kRowsPerItem = 32;

// True for formats with more than 8 bits per component; a format not listed gets a 32-bit result.
bool isDeep(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

QImage colorControls(const QImage &image, float brightness, float contrast, float saturation)
{
    if (image.isNull())
        return {};
    QImage work = image.convertToFormat(QImage::Format_RGBA64);
    if (work.isNull())
        return {};
    const int height = work.height();
    const int width = work.width();
    // Taken once before the workers start, because bits() may detach the image; the workers then
    // write separate rows through the plain pointer.
    uchar *bits = work.bits();
    const qsizetype stride = work.bytesPerLine();
    const int items = (height + kRowsPerItem - 1) / kRowsPerItem;
    ParallelWork::run(items, 0, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(height, (item + 1) * kRowsPerItem);
            for (int y = item * kRowsPerItem; y < y1; ++y) {
                auto *line = reinterpret_cast<QRgba64 *>(bits + y * stride);
                for (int x = 0; x < width; ++x) {
                    const float r = line[x].red() / 65535.0f;
                    const float g = line[x].green() / 65535.0f;
                    const float b = line[x].blue() / 65535.0f;
                    const float luma = 0.2125f * r + 0.7154f * g + 0.0721f * b;
                    auto adjust = [&](float c) {
                        // Only the final value is clipped, so a later step can bring an overshoot
                        // back. With c 0.8, luma 0.5, saturation 0.5, brightness 0.5 and contrast
                        // 0.5: 0.65, then 1.15, then 0.825.
                        c = luma + (c - luma) * saturation;
                        c += brightness;
                        c = (c - 0.5f) * contrast + 0.5f;
                        return quint16(std::lround(std::clamp(c, 0.0f, 1.0f) * 65535.0f));
                    };
                    line[x] = qRgba64(adjust(r), adjust(g), adjust(b), line[x].alpha());
                }
            }
        });
    });
    // Asked of the source, since the RGBA64 working copy has an alpha channel in any case.
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format =
        isDeep(image) ? (alpha ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64)
                      : (alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage out = work.convertToFormat(format);
    out.setColorSpace(image.colorSpace());
    return out;
}

} // namespace ColorControls
