#pragma once

#include <QImage>

// The pixels an encoder writes, fetched row by row in the sample layout the format wants, so
// that no full-size converted copy is made for the usual formats. Rows may be fetched from
// several threads at once.
//
// Layouts with alpha hold straight or premultiplied alpha as asked, converted as Qt converts
// where the picture is stored the other way. Layouts without alpha hold the
// colour channels as stored: a premultiplied picture comes out flattened onto black, as Qt's
// own conversion to RGB32 does. 16-bit samples are in host byte order; 16-bit sources written
// as 8-bit are rounded to the nearest level.
class PixelRowSource
{
public:
    enum class Layout
    {
        RGB8,
        RGBA8,
        BGR8,
        BGRA8,
        BGRX8, // colour as stored, the fourth byte 255
        RGB16,
        RGBA16,
    };

    explicit PixelRowSource(const QImage &image);
    // The picture as an EXIF orientation entry (1-8) shows `stored`: its rows are gathered
    // from the stored pixels as they are read, with no turned copy made; the pixels are
    // those of ImageOrientation::transformed.
    PixelRowSource(const QImage &stored, int orientation);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasAlpha() const { return m_alpha; }
    // More than 8 bits per channel.
    bool isDeep() const { return m_deep; }
    // The colour channels are stored multiplied by alpha.
    bool isPremultiplied() const;

    enum class Alpha
    {
        Straight,
        Premultiplied,
    };

    // RGB or RGBA as the image has alpha, 16-bit when it is deep and `allowDeep`.
    Layout keepingLayout(bool allowDeep) const;

    static int bytesPerPixel(Layout layout);

    // Row y of the picture in `layout` into `out` (width() * bytesPerPixel(layout) bytes).
    void readRow(int y, Layout layout, uchar *out, Alpha alpha = Alpha::Straight) const;

    // The same for one row of `width` pixels in `format` held anywhere (a picture made band by
    // band has no image of its own).
    static void readLine(const uchar *line, int width, qsizetype bytesPerLine,
                         QImage::Format format, Layout layout, uchar *out,
                         Alpha alpha = Alpha::Straight);

private:
    enum class Storage
    {
        Rgb32,    // 0xffRRGGBB
        Rgb888,   // R, G, B bytes
        Argb32,   // straight
        Argb32Pm, // premultiplied
        Rgbx64,
        Rgba64,
        Rgba64Pm,
    };

    // Row y of the turned picture gathered into `out`, in the storage's own pixels.
    void gatherRow(int y, uchar *out) const;

    QImage m_image; // shares the caller's pixels unless its format had to be converted
    int m_width = 0;
    int m_height = 0;
    // How the stored pixels are turned: mirrored, flipped, then turned a quarter clockwise.
    bool m_mirror = false;
    bool m_flip = false;
    bool m_rotate = false;
    Storage m_storage = Storage::Rgb32;
    bool m_alpha = false;
    bool m_deep = false;
};
