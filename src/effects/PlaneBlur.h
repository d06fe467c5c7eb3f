#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A near-Gaussian blur of one 16-bit plane (a mask, a lightness channel): three passes of a
// box in each direction, with edges clamped (pixels outside repeat the nearest edge value).
// A box of radius rho weighs the taps |k| <= floor(rho) fully and the two next ones by
// rho - floor(rho), so the blur grows smoothly with a fractional radius. Integer sums,
// rows and columns each done whole by one worker: the thread count never changes a value.
namespace PlaneBlur {

struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> values; // row after row

    uint16_t *row(int y) { return values.data() + std::size_t(y) * std::size_t(width); }
    const uint16_t *row(int y) const { return values.data() + std::size_t(y) * std::size_t(width); }
};

constexpr int kPasses = 3;

// Box radius whose kPasses-fold repetition has the variance of a Gaussian of sigma.
double boxRadiusForSigma(double sigma);

// Blurs in place with boxes of radius boxRadiusForSigma(sigma); sigma <= 0 leaves the plane.
void gaussianBlur(Plane &plane, double sigma, int maxThreads = 0);

// One box pass along rows then along columns (a plain windowed mean), in place.
void boxMean(Plane &plane, double radius, int maxThreads = 0);

} // namespace PlaneBlur
