#pragma once

#include <QByteArray>
#include <QSize>

// PNGs of any layout written through libpng for the tests, with content that repeats enough
// for a transparent colour to match some pixels and varies enough to show any value wrong.
namespace GeneratedPngs {

enum Colour
{
    Grey = 0,
    Rgb = 2,
    Palette = 3,
    GreyAlpha = 4,
    Rgba = 6
};

struct Layout
{
    QSize size{37, 23};
    Colour colour = Rgb;
    int depth = 8;
    bool interlaced = false;
    bool transparency = false; // tRNS: a transparent colour, or alpha for half the palette
    int paletteSize = 0;       // 0: as many as the depth holds
    bool iccProfile = false;   // an sRGB profile in iCCP
    bool srgb = false;         // an sRGB chunk
    double gamma = 0;          // gAMA, when positive
};

QByteArray write(const Layout &layout);

// The chunk of `type` (its length field's first byte), -1 when none.
qsizetype chunkAt(const QByteArray &png, const char *type);
// The file with the chunk at `at` replaced by one of the same type over `body`, its CRC made
// anew unless `keepCrc` (then the old one stays, no longer matching).
QByteArray withChunkBody(const QByteArray &png, qsizetype at, const QByteArray &body,
                         bool keepCrc = false);

} // namespace GeneratedPngs
