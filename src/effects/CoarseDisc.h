#pragma once

#include <QRgb>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

// The disc blur of a large radius, worked out on a grid of square cells instead of pixels, so
// that its cost no longer grows with the radius. The picture (edge-clamped, in linear light,
// premultiplied) is summed cell by cell; each cell's blurred value is the disc's average around
// the cell's centre, with every cell the disc only partly covers counted by the share of its
// pixels inside; pixels take the bilinear mix of the four cell centres around them. The sums are
// exact integers up to one division, so strips, tiles and thread counts cannot change a value.
namespace CoarseDisc {

// The cell side for a radius: 0 where the exact blur is used (small radii, which it does as
// fast, and where the grid would not hold the accuracy promised).
int cellFor(float radius);

// The cells' weights for one radius and cell side.
struct Kernel
{
    int cell = 0;
    int cellReach = 0; // the furthest cell offset with any weight
    // Per cell row offset b = -cellReach..cellReach: the cells fully inside are the offsets
    // -full[b]..full[b] (none when full[b] < 0); the others with weight are listed apart.
    std::vector<int> full;
    struct Part
    {
        int a = 0;
        int b = 0;
        int64_t pixels = 0; // of the cell's cell² pixels, those inside the disc
    };
    std::vector<Part> parts;
    int64_t discPixels = 0; // all pixels inside the disc
};
Kernel kernelFor(float radius, int cell);

// Source rows above and below an output row that the blur reads.
int reach(const Kernel &kernel);

// One thread's blur of tiles, each of output rows [y0, y1) and columns [x0, x0 + width): reads
// source rows through a table indexed by row (the rows within reach, clamped to the picture),
// writes output rows through another. The cells' sums of a strip are kept from one tile to the
// next, so a tile below an earlier one of the same strip reads only the rows that are new.
class Tiles
{
public:
    Tiles(QSize size, const Kernel &kernel, bool alpha);
    ~Tiles();
    Tiles(const Tiles &) = delete;
    Tiles &operator=(const Tiles &) = delete;

    // wanted (nullable): one flag a row of the tile; rows flagged 0 are not written.
    void run(int x0, int width, int y0, int y1, const uchar *const *sourceRows,
             uchar *const *outRows, const uchar *wanted);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace CoarseDisc
