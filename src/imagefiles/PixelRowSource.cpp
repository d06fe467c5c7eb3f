/*
 * Hands an encoder the rows of a QImage in the sample layout it asks for. Construction sorts the
 * image into one of a few storage forms, converting the whole picture when its format is not among
 * them. Reading a row picks a small per-pixel reader for the storage and a writing loop for the
 * layout. A turned row, or one whose alpha is in the other form, is first made into a one-row
 * image and read through a second source. Reading changes no member and the gathering buffer is
 * per thread, so threads can share one source.
 */
#include "imagefiles/PixelRowSource.h"

#include "imagefiles/ImageOrientation.h"

#include <QRgba64>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One pixel in a fixed channel order between storage and layout, so that neither side needs to
// know the other. Storage without alpha gives a = 255.
struct Sample8
{
    uchar r, g, b, a;
};

struct Sample16
{
    quint16 r, g, b, a;
};

// Nearest 8-bit level of a 16-bit sample: round(v / 257).
inline uchar to8(quint16 v)
{
    // Adding 128, half the divisor rounded down, makes the integer division round: 128 gives 256 /
    // 257 = 0, 129 gives 257 / 257 = 1, and 65535 gives 255.
    return static_cast<uchar>((unsigned(v) + 128u) / 257u);
}

// The layout is chosen once per row, outside the pixel loops, and `read` is a template parameter
// so that it can be inlined into them. The 16-bit layouts write nothing here; readRow sends those
// to write16.
template <typename Read>
void write8(int width, PixelRowSource::Layout layout, uchar *out, Read read)
{
    using L = PixelRowSource::Layout;
    switch (layout) {
    case L::RGB8:
        for (int x = 0; x < width; ++x, out += 3) {
            const Sample8 s = read(x);
            out[0] = s.r, out[1] = s.g, out[2] = s.b;
        }
        break;
    case L::RGBA8:
        for (int x = 0; x < width; ++x, out += 4) {
            const Sample8 s = read(x);
            out[0] = s.r, out[1] = s.g, out[2] = s.b, out[3] = s.a;
        }
        break;
    case L::BGR8:
        for (int x = 0; x < width; ++x, out += 3) {
            const Sample8 s = read(x);
            out[0] = s.b, out[1] = s.g, out[2] = s.r;
        }
        break;
    case L::BGRA8:
        for (int x = 0; x < width; ++x, out += 4) {
            const Sample8 s = read(x);
            out[0] = s.b, out[1] = s.g, out[2] = s.r, out[3] = s.a;
        }
        break;
    case L::BGRX8:
        for (int x = 0; x < width; ++x, out += 4) {
            const Sample8 s = read(x);
            out[0] = s.b, out[1] = s.g, out[2] = s.r, out[3] = 255;
        }
        break;
    default:
        break;
    }
}

// Anything but RGB16 is written as four samples, so an 8-bit layout passed here would overrun its
// row. The output is written as quint16 and must be aligned for it.
template <typename Read>
void write16(int width, PixelRowSource::Layout layout, uchar *bytes, Read read)
{
    auto *out = reinterpret_cast<quint16 *>(bytes);
    if (layout == PixelRowSource::Layout::RGB16) {
        for (int x = 0; x < width; ++x, out += 3) {
            const Sample16 s = read(x);
            out[0] = s.r, out[1] = s.g, out[2] = s.b;
        }
    } else {
        for (int x = 0; x < width; ++x, out += 4) {
            const Sample16 s = read(x);
            out[0] = s.r, out[1] = s.g, out[2] = s.b, out[3] = s.a;
        }
    }
}

// A format missing from this list counts as 8-bit, and unless the constructor stores it directly
// its pixels are converted to 8 bits a channel.
bool isDeepFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

// The delegated constructor must run first, as it sets the stored size that is swapped here. A
// 4000 x 3000 picture with a quarter turn then reports 3000 x 4000, while m_image keeps its stored
// size for gatherRow.
PixelRowSource::PixelRowSource(const QImage &stored, int orientation) : PixelRowSource(stored)
{
    const QImageIOHandler::Transformations turn = ImageOrientation::transformationFor(orientation);
    m_mirror = turn.testFlag(QImageIOHandler::TransformationMirror);
    m_flip = turn.testFlag(QImageIOHandler::TransformationFlip);
    m_rotate = turn.testFlag(QImageIOHandler::TransformationRotate90);
    if (m_rotate)
        std::swap(m_width, m_height);
}

void PixelRowSource::gatherRow(int y, uchar *out) const
{
    const int storedWidth = m_image.width();
    const int storedHeight = m_image.height();
    // Whole bytes, since the storage forms take 24, 32 or 64 bits a pixel.
    const int bytes = m_image.depth() / 8;
    if (!m_rotate) {
        const uchar *line = m_image.constScanLine(m_flip ? storedHeight - 1 - y : y);
        for (int x = 0; x < m_width; ++x)
            std::memcpy(out + size_t(x) * size_t(bytes),
                        line + size_t(m_mirror ? storedWidth - 1 - x : x) * size_t(bytes),
                        size_t(bytes));
        return;
    }
    // A quarter turn clockwise of the mirrored picture: column y, read from the bottom up.
    const int column = m_mirror ? storedWidth - 1 - y : y;
    // For a stored picture 4 wide and 3 high, with no mirror or flip, row 0 takes column 0 from
    // stored rows 2, 1, 0: the bottom left corner becomes the top left. Each output pixel comes
    // from a different stored line.
    for (int x = 0; x < m_width; ++x) {
        const int row = storedHeight - 1 - x;
        std::memcpy(out + size_t(x) * size_t(bytes),
                    m_image.constScanLine(m_flip ? storedHeight - 1 - row : row) +
                        size_t(column) * size_t(bytes),
                    size_t(bytes));
    }
}

PixelRowSource::PixelRowSource(const QImage &image)
    : m_image(image), m_width(image.width()), m_height(image.height()),
      m_alpha(image.hasAlphaChannel()), m_deep(isDeepFormat(image.format()))
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        m_storage = Storage::Rgb32;
        return;
    case QImage::Format_RGB888:
        m_storage = Storage::Rgb888;
        return;
    case QImage::Format_ARGB32:
        m_storage = Storage::Argb32;
        return;
    case QImage::Format_ARGB32_Premultiplied:
        m_storage = Storage::Argb32Pm;
        return;
    case QImage::Format_RGBX64:
        m_storage = Storage::Rgbx64;
        return;
    case QImage::Format_RGBA64:
        m_storage = Storage::Rgba64;
        return;
    case QImage::Format_RGBA64_Premultiplied:
        m_storage = Storage::Rgba64Pm;
        return;
    default:
        break;
    }
    // Rare layouts (indexed, grey, 16-bit float, 30-bit) go through one conversion by Qt.
    if (m_deep) {
        // Premultiplied pictures that land here come out straight, so isPremultiplied() is false
        // for them. m_alpha and m_deep still describe the caller's format.
        m_image = image.convertToFormat(m_alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        m_storage = m_alpha ? Storage::Rgba64 : Storage::Rgbx64;
    } else {
        m_image = image.convertToFormat(m_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        m_storage = m_alpha ? Storage::Argb32 : Storage::Rgb32;
    }
}

PixelRowSource::Layout PixelRowSource::keepingLayout(bool allowDeep) const
{
    if (allowDeep && m_deep)
        return m_alpha ? Layout::RGBA16 : Layout::RGB16;
    return m_alpha ? Layout::RGBA8 : Layout::RGB8;
}

int PixelRowSource::bytesPerPixel(Layout layout)
{
    switch (layout) {
    case Layout::RGB8:
    case Layout::BGR8:
        return 3;
    case Layout::RGBA8:
    case Layout::BGRA8:
    case Layout::BGRX8:
        return 4;
    case Layout::RGB16:
        return 6;
    case Layout::RGBA16:
        return 8;
    }
    // Reached only by a value outside the enumeration.
    return 4;
}

bool PixelRowSource::isPremultiplied() const
{
    return m_storage == Storage::Argb32Pm || m_storage == Storage::Rgba64Pm;
}

void PixelRowSource::readRow(int y, Layout layout, uchar *out, Alpha alpha) const
{
    if (m_mirror || m_flip || m_rotate) {
        // Kept between calls to save an allocation per row. The nested source has no turn, so it
        // cannot come back here and overwrite the buffer while it is being read.
        thread_local std::vector<uchar> gathered;
        gathered.resize(size_t(m_width) * size_t(m_image.depth() / 8));
        gatherRow(y, gathered.data());
        // Gathered pixels are packed without padding, so the line length is given: 5 RGB888 pixels
        // take 15 bytes, not 16. The image wraps the buffer without copying it.
        const QImage row(gathered.data(), m_width, 1, qsizetype(gathered.size()), m_image.format());
        PixelRowSource(row).readRow(0, layout, out, alpha);
        return;
    }
    const int w = width();
    const bool wants16 = layout == Layout::RGB16 || layout == Layout::RGBA16;
    const bool withAlpha =
        layout == Layout::RGBA8 || layout == Layout::BGRA8 || layout == Layout::RGBA16;
    const uchar *line = m_image.constScanLine(y);
    if (withAlpha && m_alpha && (alpha == Alpha::Premultiplied) != isPremultiplied()) {
        // Qt's own conversion, so that the pixels are exactly what Qt would give.
        const QImage row(line, w, 1, m_image.bytesPerLine(), m_image.format());
        QImage::Format wanted = QImage::Format_ARGB32;
        // Deep rows change their alpha form at 16 bits a channel; any rounding to 8 bits comes
        // after that. The converted row is in the form asked for, so the nested call does not
        // convert again.
        if (m_deep)
            wanted = alpha == Alpha::Premultiplied ? QImage::Format_RGBA64_Premultiplied
                                                   : QImage::Format_RGBA64;
        else if (alpha == Alpha::Premultiplied)
            wanted = QImage::Format_ARGB32_Premultiplied;
        PixelRowSource(row.convertToFormat(wanted)).readRow(0, layout, out, alpha);
        return;
    }

    if (m_storage == Storage::Rgb888) {
        const auto read8 = [&](int x) {
            const uchar *p = line + size_t(x) * 3;
            return Sample8{p[0], p[1], p[2], 255};
        };
        if (!wants16) {
            write8(w, layout, out, read8);
        } else {
            // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and to8
            // gives back the same level.
            write16(w, layout, out, [&](int x) {
                const Sample8 s = read8(x);
                return Sample16{quint16(s.r * 257), quint16(s.g * 257), quint16(s.b * 257), 65535};
            });
        }
        return;
    }
    if (m_storage == Storage::Rgb32 || m_storage == Storage::Argb32 ||
        m_storage == Storage::Argb32Pm) {
        const auto *px = reinterpret_cast<const QRgb *>(line);
        // The fourth byte of Rgb32 is not read as alpha; 255 stands in for it.
        const bool opaque = m_storage == Storage::Rgb32;
        const auto read8 = [&](int x) {
            const QRgb p = px[x];
            return Sample8{uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)),
                           uchar(opaque ? 255 : qAlpha(p))};
        };
        if (!wants16) {
            write8(w, layout, out, read8);
        } else {
            write16(w, layout, out, [&](int x) {
                const Sample8 s = read8(x);
                return Sample16{quint16(s.r * 257), quint16(s.g * 257), quint16(s.b * 257),
                                quint16(s.a * 257)};
            });
        }
        return;
    }

    // The storage forms left are the three 64-bit ones, which share the QRgba64 pixel.
    const auto *px = reinterpret_cast<const QRgba64 *>(line);
    const bool opaque = m_storage == Storage::Rgbx64;
    const auto read16 = [&](int x) {
        const QRgba64 p = px[x];
        return Sample16{p.red(), p.green(), p.blue(), opaque ? quint16(65535) : p.alpha()};
    };
    if (wants16) {
        write16(w, layout, out, read16);
    } else {
        write8(w, layout, out, [&](int x) {
            const Sample16 s = read16(x);
            return Sample8{to8(s.r), to8(s.g), to8(s.b), to8(s.a)};
        });
    }
}

// Wraps the caller's row without copying it, so `line` need only last for the call. A rare format
// costs a conversion of this one row.
void PixelRowSource::readLine(const uchar *line, int width, qsizetype bytesPerLine,
                              QImage::Format format, Layout layout, uchar *out, Alpha alpha)
{
    const QImage row(line, width, 1, bytesPerLine, format);
    PixelRowSource(row).readRow(0, layout, out, alpha);
}
