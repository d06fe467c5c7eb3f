#pragma once

#include <algorithm>

// The disc radius in pixels of a blur amount (the slider's 0 to 100) on a picture `width` pixels
// wide: a fifth of the amount in thousandths of the width, so a setting hides the same share of
// any size of the same photo, and at least the smallest disc that blurs, so that no photo is too
// narrow to hide. 0 when the amount is not above 0.
constexpr float blurRadius(float amount, double width)
{
    const float fifth = amount / 5.0f;
    if (!(fifth > 0.0f))
        return 0.0f;
    return std::max(1.0f, float(double(fifth) * width / 1000.0));
}
