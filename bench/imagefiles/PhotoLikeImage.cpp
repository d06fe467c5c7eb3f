/*
 * Computes each pixel from its coordinates alone, through an integer hash with fixed salts, so the
 * same size and flags give the same picture on every run and with any number of threads. The hash
 * feeds lattice values, these are blended into smooth noise, and several octaves of that noise
 * make the light, the objects, the hues and the texture. The picture is filled in bands of rows
 * shared among workers, and the detailed variant lays text bars and stronger noise over the result
 * before it is stored at 8 or 16 bits.
 */
#include "PhotoLikeImage.h"

#include "effects/ParallelWork.h"

#include <QRgba64>
#include <algorithm>
#include <cmath>

namespace {

quint32 hash(quint32 x, quint32 y, quint32 salt)
{
    // The products are meant to wrap modulo 2^32, which unsigned arithmetic defines; signed types
    // would not do here.
    quint32 h = x * 374761393u + y * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float lattice(int x, int y, quint32 salt)
{
    // The low 16 bits, scaled so that both 0 and 1 can occur.
    return float(hash(quint32(x), quint32(y), salt) & 0xffff) / 65535.0f;
}

// Smooth value noise in [0, 1].
float valueNoise(float x, float y, quint32 salt)
{
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    float fx = x - float(x0);
    float fy = y - float(y0);
    // Eases the blend weight so that its slope is zero at the cell borders, which would otherwise
    // show as creases: 0.25 becomes 0.156, 0.5 stays 0.5.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, salt), b = lattice(x0 + 1, y0, salt);
    const float c = lattice(x0, y0 + 1, salt), d = lattice(x0 + 1, y0 + 1, salt);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Sums octaves of halving strength and divides by their total (0.875 for three), so the result
// stays in [0, 1]. At least one octave is needed, or the division is 0 / 0.
float fractal(float x, float y, quint32 salt, int octaves)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x, y, salt + quint32(o));
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

} // namespace

namespace {

// Whether a pixel is ink of a text line: lines of 7 x 11 glyph cells of random strokes, the
// glyphs about a hundredth of the picture's height.
bool textInk(int x, int y, int glyph, int pitch)
{
    const int line = y / pitch;
    const int inLine = y - line * pitch;
    if (inLine >= glyph)
        return false;
    // A column is 8/11 of the glyph's height, of which the eighth cell is the gap: a glyph of 11
    // pixels has columns of 8. The caller's minimum of 11 keeps this divisor above zero.
    const int column = x / (glyph * 8 / 11);
    const quint32 h = hash(quint32(column), quint32(line), 97);
    const int cellX = (x - column * (glyph * 8 / 11)) * 11 / glyph; // 0..7
    const int cellY = inLine * 11 / glyph;                          // 0..10
    if (cellX >= 7 || (h & 7) == 0)                                 // gaps between glyphs and words
        return false;
    // Two strokes across and two down from the glyph's hash.
    return cellY == int((h >> 3) % 11) || cellY == int((h >> 7) % 11) ||
           cellX == int((h >> 11) % 7) || cellX == int((h >> 14) % 7);
}

} // namespace

QImage photoLikeImage(QSize size, bool deep, bool detailed)
{
    QImage image(size, deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    // Scaled by the longer side, so shapes keep their place in the picture at any resolution,
    // while the grain below is hashed per pixel.
    const float scale = 1.0f / float(std::max(size.width(), size.height()));
    // Rounded up so that a partial last band is kept: 100 rows make 4 bands, the last with 4 rows.
    const int bands = (size.height() + 31) / 32;
    ParallelWork::run(bands, 0, [&] {
        return [&](int band) {
            for (int y = band * 32; y < std::min(size.height(), band * 32 + 32); ++y) {
                uchar *line = image.scanLine(y);
                for (int x = 0; x < size.width(); ++x) {
                    const float u = float(x) * scale, v = float(y) * scale;
                    // Large soft regions, a few hard-edged objects, fine texture and grain.
                    const float light = fractal(u * 3, v * 3, 11, 4);
                    const float object = fractal(u * 6, v * 6, 23, 3);
                    const bool inside = object > 0.58f;
                    const float texture = fractal(u * 180, v * 180, 37, 2);
                    const quint32 g = hash(quint32(x), quint32(y), 51);
                    // The sum of two bytes makes small deviations likelier than large ones; the
                    // result lies in [-0.5, 0.5].
                    const float grain = (float(g & 0xff) + float((g >> 8) & 0xff)) / 510.0f - 0.5f;
                    float rgb[3];
                    for (int c = 0; c < 3; ++c) {
                        const float hue = fractal(u * 2, v * 2, 60 + quint32(c), 3);
                        float value = 0.15f + 0.7f * light * (0.6f + 0.8f * hue);
                        if (inside)
                            value = 0.25f + 0.5f * fractal(u * 12, v * 12, 70 + quint32(c), 2);
                        value += 0.08f * (texture - 0.5f) + 0.025f * grain;
                        rgb[c] = std::clamp(value, 0.0f, 1.0f);
                    }
                    if (detailed) {
                        // Text on a bar every few lines, dark on light or light on dark.
                        const int glyph = std::max(11, size.height() / 100);
                        const int pitch = glyph * 3 / 2;
                        // Bars are six text lines high, and bars 1, 4, 7 and so on carry text,
                        // alternating dark and light ink. At 4000 rows the glyph is 40, the pitch
                        // 60, and bar 1 covers rows 360 to 719.
                        const int bar = y / (pitch * 6);
                        if (bar % 3 == 1) {
                            const bool darkInk = bar % 2 == 1;
                            const bool ink = textInk(x, y, glyph, pitch);
                            const float base = darkInk ? 0.92f : 0.08f;
                            for (float &value : rgb)
                                value = ink ? 1.0f - base : base;
                        }
                        // One hash serves all three channels, a byte each, for noise of up to
                        // 0.045 either way. It comes after the text so that the bars are noisy
                        // too.
                        const quint32 n = hash(quint32(x), quint32(y), 131);
                        for (int c = 0; c < 3; ++c)
                            rgb[c] = std::clamp(
                                rgb[c] + (float((n >> (8 * c)) & 0xff) / 255.0f - 0.5f) * 0.09f,
                                0.0f, 1.0f);
                    }
                    if (deep) {
                        reinterpret_cast<QRgba64 *>(line)[x] =
                            QRgba64::fromRgba64(quint16(rgb[0] * 65535), quint16(rgb[1] * 65535),
                                                quint16(rgb[2] * 65535), 65535);
                    } else {
                        reinterpret_cast<QRgb *>(line)[x] =
                            qRgb(int(rgb[0] * 255 + 0.5f), int(rgb[1] * 255 + 0.5f),
                                 int(rgb[2] * 255 + 0.5f));
                    }
                }
            }
        };
    });
    return image;
}
