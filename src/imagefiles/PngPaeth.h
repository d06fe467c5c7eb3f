#pragma once

#include <cstdlib>

// PNG's Paeth predictor, written without branches: the neighbour nearest to left + up -
// upLeft, ties going to left, then up. Shared by the PNG encoder and the mask reader.
inline int pngPaeth(int left, int up, int upLeft)
{
    const int pa = std::abs(up - upLeft);
    const int pb = std::abs(left - upLeft);
    const int pc = std::abs(left + up - 2 * upLeft);
    const int upOrUpLeft = pb <= pc ? up : upLeft;
    return pa <= pb && pa <= pc ? left : upOrUpLeft;
}
