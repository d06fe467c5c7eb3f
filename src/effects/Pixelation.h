#pragma once

#include <QImage>
#include <memory>

class CoreFilterObject;

// The pixelate style: the picture cut into square cells from its top-left corner, each cell one
// value, the mean of its pixels, and then fresh noise on each cell's value. The mean alone is a
// mosaic that a machine reads back by rendering candidates; the noise, drawn from the system's
// entropy on every call, never from the cell's position or a seed, drowns the difference.
namespace Pixelation {

// The spread of the noise on every component of a cell's value, in stored levels (a normal
// distribution, clipped to the levels' range).
constexpr double kNoiseSigma = 96.0;

// The cell's side for a picture `width` pixels wide: the record's cell in thousandths of the
// width, or with none (0 or absent) the disc blur's diameter, so the cell grows with the blur
// amount as the radius does; at least 2 pixels, so a painted region never stays as it was.
int cellSide(const std::shared_ptr<const CoreFilterObject> &settings, double width);

// Every cell filled with the mean of its pixels (translucent pixels weighted by their alpha),
// opaque: the cells' alpha would trace the content too. RGB32; empty for an empty image.
QImage cellMeans(const QImage &image, int side);

// Each cell of `image` (RGB32, the cell grid of cellMeans) moved by noise, the same within a
// cell, independent between cells and components. False when the system gave no entropy.
bool addCellNoise(QImage &image, int side);

} // namespace Pixelation
