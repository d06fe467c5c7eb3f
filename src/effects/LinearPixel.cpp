/*
 * Runs a chain of operations on a row of pixels held as three float planes in linear light. The
 * row is decoded through one lookup table, passed through the steps in order, and encoded through
 * another, with alpha left in the stored pixel throughout.
 */
#include "effects/LinearPixel.h"

#include "effects/LinearLight.h"
#include "effects/VectorClones.h"

#include <algorithm>

namespace LinearPixel {

namespace {

BV_VECTOR_CLONES void decodeRow(const QRgb *__restrict pixels, int n, float *__restrict r,
                                float *__restrict g, float *__restrict b)
{
    // Points at the table's row for alpha 255, so the components are read as straight values, not
    // premultiplied ones.
    const uint16_t *decode = LinearLight::decodeTable() + 255 * 256;
    constexpr float scale = 1.0f / float(LinearLight::kOne);
    for (int i = 0; i < n; ++i) {
        const uint32_t px = pixels[i];
        r[i] = float(decode[(px >> 16) & 0xff]) * scale;
        g[i] = float(decode[(px >> 8) & 0xff]) * scale;
        b[i] = float(decode[px & 0xff]) * scale;
    }
}

inline int encodedIndex(float v)
{
    // Clipped to [0, 1] (a NaN goes to 0) and rounded to the encoder's steps.
    const float clipped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // The largest result is kOne, the last valid index of the encode table; adding 0.5 before the
    // cast rounds to nearest.
    return int(clipped * float(LinearLight::kOne) + 0.5f);
}

BV_VECTOR_CLONES void encodeRow(QRgb *__restrict pixels, int n, const float *__restrict r,
                                const float *__restrict g, const float *__restrict b)
{
    const uint8_t *encode = LinearLight::encodeTable();
    for (int i = 0; i < n; ++i) {
        const uint32_t px = pixels[i];
        pixels[i] = (px & 0xff000000u) | uint32_t(encode[encodedIndex(r[i])]) << 16 |
                    uint32_t(encode[encodedIndex(g[i])]) << 8 |
                    uint32_t(encode[encodedIndex(b[i])]);
    }
}

} // namespace

PixelRows::RowOperation rows(const std::vector<Operation> &operations)
{
    // Calling an empty std::function throws, so neutral operations are dropped here, once, not
    // tested on each row.
    std::vector<Operation> steps;
    for (const Operation &operation : operations) {
        if (operation)
            steps.push_back(operation);
    }
    if (steps.empty())
        return {};
    return [steps](QRgb *pixels, int begin, int end, int) {
        // Each thread keeps its own planes and reuses their storage from row to row. Old values
        // may remain after the resize, but decodeRow overwrites all n entries before a step reads
        // them.
        thread_local Row row;
        row.n = end - begin;
        row.r.resize(size_t(row.n));
        row.g.resize(size_t(row.n));
        row.b.resize(size_t(row.n));
        decodeRow(pixels + begin, row.n, row.r.data(), row.g.data(), row.b.data());
        for (const Operation &step : steps)
            step(row);
        encodeRow(pixels + begin, row.n, row.r.data(), row.g.data(), row.b.data());
    };
}

} // namespace LinearPixel
