#pragma once

#include <QImage>

// Generated test pictures and the direct (slow) forms of the filters to compare against.
namespace ReferenceImages {

// Random pixels from a fixed generator start value; with alpha, premultiplied and with
// fully transparent and fully opaque pixels among them.
QImage randomImage(QSize size, bool alpha, quint32 start);

// A photo-like picture that flatters no filter: smooth light, hard-edged shapes of full
// contrast, rows of small glyph-like strokes (text) and sensor-like grain.
QImage detailedPhoto(QSize size, quint32 seed);

// The disc average summed pixel by pixel in double precision: every offset with
// dx² + dy² <= r², edge-clamped, linear light on premultiplied values. ARGB32 premultiplied.
QImage referenceDiscBlur(const QImage &image, double radius);

// Largest difference of any component of two images of the same size (both read as ARGB32
// premultiplied); -1 when the sizes differ.
int maxDifference(const QImage &a, const QImage &b);

// The mean and the given quantile (0..1) of the absolute differences of every component of two
// images of the same size (both read as ARGB32 premultiplied).
struct Differences
{
    double mean = 0.0;
    int quantile = 0;
};
Differences differences(const QImage &a, const QImage &b, double quantile);

// sRGB stored value (0..255) of a linear value in [0, 1], unrounded.
double encoded(double linear);
double linear(double encoded8);

} // namespace ReferenceImages
