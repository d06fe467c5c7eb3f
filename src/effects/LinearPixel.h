#pragma once

#include "effects/PixelRows.h"

#include <algorithm>
#include <functional>
#include <vector>

// The colour operations that mix components work on a row in linear light: the row's stored
// values are decoded once into three planes of floats (0..1), each operation changes them,
// and the row is encoded once at the end, so a chain of them rounds to 8 bits only once. The
// loops run over plain float arrays, which the compiler vectorises; every pixel is computed
// alone, so the thread count never changes a value.
namespace LinearPixel {

struct Row
{
    std::vector<float> r;
    std::vector<float> g;
    std::vector<float> b;
    int n = 0;
};

using Operation = std::function<void(Row &)>;

// Rec. 709 luminance weights.
constexpr float kRed = 0.2126f;
constexpr float kGreen = 0.7152f;
constexpr float kBlue = 0.0722f;

// The largest t <= k for which Y + t (c - Y) keeps every component of (r, g, b) within [0, 1]:
// a colour moved away from its luminance Y as far as the gamut allows, hue and Y kept, rather
// than clipped component by component (which bends hues and draws contours).
inline float withinGamut(float k, float Y, float r, float g, float b)
{
    auto limit = [Y](float d) { return d > 0.0f ? (1.0f - Y) / d : (d < 0.0f ? -Y / d : 3.0e38f); };
    return std::min(k, std::min(limit(r - Y), std::min(limit(g - Y), limit(b - Y))));
}

// The operations one after the other on each row (empty ones left out); empty when none acts.
PixelRows::RowOperation rows(const std::vector<Operation> &operations);

} // namespace LinearPixel
