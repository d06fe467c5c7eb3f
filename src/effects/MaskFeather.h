#pragma once

#include <QImage>

// Edge blur, 0 to 100, neutral 0: softens the painted mask's edge (on top of the brush's own
// hardness) outward only, so that nothing the brush covered is uncovered by it: the mask's green
// component is grown by spreadFor (a square maximum), blurred with a near-Gaussian whose sigma is
//   sigma = e x width / 5000 (pixels),
// and never falls below the painted weight. The fitted preview and the full-size export soften
// alike (at 100, sigma is a fiftieth of the width). Values outside the range are clamped.
namespace MaskFeather {

constexpr float kMinimum = 0.0f;
constexpr float kMaximum = 100.0f;
constexpr float kNeutral = 0.0f;

double sigmaFor(float edgeBlur, int width);
// How far the mask is grown before the blur (two sigmas, so the blurred ramp starts at the
// painted edge); 0 at the neutral value.
double spreadFor(float edgeBlur, int width);
// How far from a pixel the softened weight reads the mask (the growth and the blur's reach).
int reachFor(float edgeBlur, int width);

// The mask itself at the neutral value; else an RGB32 image of the mask's size whose green
// component is the softened weight (red and blue 0). Empty for an empty mask.
QImage featherMask(const QImage &mask, float edgeBlur, int maxThreads = 0);

// The same on a mask held as one grey channel (Grayscale8): the plane itself at the neutral
// value, else a Grayscale8 plane with the green values featherMask gives.
// `pictureWidth` is the width the sigma follows: a plane that is a part of a picture gives the
// picture's (0: the plane's own).
QImage featherPlane(const QImage &grey, float edgeBlur, int maxThreads = 0, int pictureWidth = 0);

} // namespace MaskFeather
