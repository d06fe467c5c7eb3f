#pragma once

// Generated pictures shared by the effect benchmarks: a photo-like image and a painted mask;
// and the settings they run with.
#include "effects/CoreFilterObject.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef BV_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace BenchPictures {

// Smooth light, some structure and fine noise.
inline QImage generatedPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t state = 0x9e3779b9u;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const double u = double(x) / width;
            const double v = double(y) / height;
            const int r = int(128 + 100 * std::sin(6.0 * u + 2.0 * v)) + noise;
            const int g = int(128 + 90 * std::cos(4.0 * v - 3.0 * u)) + noise;
            const int b = int(((x / 40 + y / 40) % 2) ? 200 : 60) + noise;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// A soft painted blob on black, as the canvas read-back gives it.
inline QImage generatedMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter painter(&mask);
    QRadialGradient gradient(width * 0.4, height * 0.5, height * 0.4);
    gradient.setColorAt(0.0, QColor(0, 255, 0));
    gradient.setColorAt(0.7, QColor(0, 255, 0));
    gradient.setColorAt(1.0, QColor(0, 0, 0));
    painter.fillRect(mask.rect(), gradient);
    return mask;
}

inline const QImage &photo()
{
    static const QImage image = generatedPhoto(6000, 4000);
    return image;
}

inline const QImage &preview()
{
    static const QImage image = generatedPhoto(1400, 900);
    return image;
}

// Every background and in-focus control moved, the edge blur too; clarity only when asked
// (its grid spans the whole picture, so a region's composite cannot have it alone).
inline void moveEveryControl(CoreFilterObject &record, bool withClarity = true)
{
    record.setContrastAmount(30);
    record.setHighlightsAmount(70);
    record.setSaturationAmount(65);
    record.setWarmthAmount(25);
    record.setVignetteAmount(0.1f);
    record.setColorVignette(QColor(40, 30, 90));
    record.setEdgeBlurAmount(20);
    record.setInFocusBrightness(10);
    record.setInFocusSharpness(40);
    if (withClarity)
        record.setInFocusClarity(40);
    record.setInFocusVividness(70);
    record.setInFocusWarmth(-15);
}

#ifdef BV_HAVE_OPENCV
// The disc the peers filter with: every tap within the radius, weighted evenly.
inline cv::Mat discKernel(int radius)
{
    const int size = 2 * radius + 1;
    cv::Mat kernel = cv::Mat::zeros(size, size, CV_32F);
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy <= radius * radius) {
                kernel.at<float>(dy + radius, dx + radius) = 1.0f;
                ++count;
            }
        }
    }
    return kernel / double(count);
}
#endif

} // namespace BenchPictures
