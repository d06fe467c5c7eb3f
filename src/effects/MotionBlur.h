#pragma once

#include <QImage>

// The second blur shape: a straight motion streak. Every output pixel is the average of the
// pixels on a line of the given length centred on it, along the angle (degrees,
// counterclockwise from the horizontal as seen on screen; 0 and 180 are the same streak).
// The line is a digital one: along its main axis (the one it moves along faster) it takes
// one pixel per step, at the nearest pixel across; both ends weigh the fraction of a step
// they cover, so the streak grows smoothly with the length. Pixels outside the image repeat
// the nearest edge pixel. Sums are kept along each line as it slides, exact integers in
// linear light on premultiplied values like the disc blur: O(1) per pixel for any length,
// and the same bytes for every thread count.
namespace MotionBlur {

// The motion amount of the settings, 0 to 100, neutral 0 (no streak: the disc blurs).
constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;
// Its angle, 0 to 360 degrees.
constexpr float kAngleMinimum = 0.0f;
constexpr float kAngleMaximum = 360.0f;

// Length of the streak in pixels for an amount: amount x width / 1000 (a tenth of the
// width at 100), clamped to the amount's range.
double lengthFor(float amount, int width);

// RGB32 for an opaque source, else ARGB32 premultiplied. A length below 1 (or not a number)
// only converts. Empty for an empty source or a length beyond 100000.
QImage motionBlur(const QImage &image, double length, float angleDegrees, int maxThreads = 0);

// The halo-free form: every pixel of the line counts with the weight of weights' green
// component, sum(pixel x weight) / sum(weight); no weight on the line gives (transparent)
// black. Empty when weights is empty or of another size.
QImage weightedMotionBlur(const QImage &image, const QImage &weights, double length,
                          float angleDegrees, int maxThreads = 0);

} // namespace MotionBlur
