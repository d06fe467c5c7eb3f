#pragma once

#include <cstdint>

// sRGB transfer between stored 8-bit components and integer linear light, shared by the
// filters that average or scale light. Linear values are fixed point with kOne as 1.0: fine
// enough that every 8-bit value decodes and encodes back to itself, small enough that a
// disc sum over 130 000 pixels still fits 31 bits.
namespace LinearLight {

constexpr int kOne = 16384;

// Exact transfer functions on [0, 1].
double toLinear(double encoded);
double toEncoded(double linear);

// Premultiplied linear value (0..kOne) of a stored premultiplied component under alpha:
// decodeTable()[alpha * 256 + value]. Values above their alpha are read as the alpha.
const uint16_t *decodeTable();
inline uint16_t decode(int value, int alpha)
{
    return decodeTable()[alpha * 256 + value];
}

// Stored 8-bit component of a linear value: encodeTable()[linear], linear in 0..kOne.
const uint8_t *encodeTable();

} // namespace LinearLight
