#pragma once

#include <QImage>
#include <functional>

// A rendering context of the image operations: everything renders on the CPU; the context
// only says how many threads a rendering may use (0: every core).
struct RenderContext
{
    int maxThreads = 0;
};

// A filter whose inputs are set: evaluating it renders its output, or an empty image when
// an input is missing.
using ImageFilter = std::function<QImage(const RenderContext &)>;
