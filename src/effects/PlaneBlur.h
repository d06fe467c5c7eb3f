#pragma once

#include "effects/ParallelWork.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// A near-Gaussian blur of one 16-bit plane (a mask, a lightness channel): three passes of a
// box in each direction, with edges clamped (pixels outside repeat the nearest edge value).
// A box of radius rho weighs the taps |k| <= floor(rho) fully and the two next ones by
// rho - floor(rho) (in 1/256), so the blur grows smoothly with a fractional radius. Window
// sums are exact integers and every line is done whole by one worker in a fixed order: the
// thread count never changes a value.
namespace PlaneBlur {

struct Plane
{
    int width = 0;
    int height = 0;
    std::unique_ptr<uint16_t[]> values; // row after row

    // A plane whose values are not set yet (the caller fills it, on every core).
    static Plane allocate(int width, int height);
    std::size_t count() const { return std::size_t(width) * std::size_t(height); }
    uint16_t *row(int y) { return values.get() + std::size_t(y) * std::size_t(width); }
    const uint16_t *row(int y) const { return values.get() + std::size_t(y) * std::size_t(width); }
};

// A plane of the same size whose every value is f(the source's value), filled on every core.
template <class F> Plane transformed(const Plane &source, F f, int maxThreads = 0)
{
    Plane out = Plane::allocate(source.width, source.height);
    constexpr int kRows = 32;
    ParallelWork::run((source.height + kRows - 1) / kRows, maxThreads, [&] {
        return std::function<void(int)>([&](int item) {
            const int y1 = std::min(source.height, (item + 1) * kRows);
            for (int y = item * kRows; y < y1; ++y) {
                const uint16_t *in = source.row(y);
                uint16_t *o = out.row(y);
                for (int x = 0; x < source.width; ++x)
                    o[x] = f(in[x]);
            }
        });
    });
    return out;
}

constexpr int kPasses = 3;

// Box radius whose kPasses-fold repetition has the variance of a Gaussian of sigma.
double boxRadiusForSigma(double sigma);

// How far gaussianBlur reads from a value: each box pass reads the taps within its radius and the
// two fractional ones after them.
int reachForSigma(double sigma);

// Blurs in place with boxes of radius boxRadiusForSigma(sigma); sigma <= 0 leaves the plane.
void gaussianBlur(Plane &plane, double sigma, int maxThreads = 0);

// One box pass along rows then along columns (a plain windowed mean), in place.
void boxMean(Plane &plane, double radius, int maxThreads = 0);

} // namespace PlaneBlur
