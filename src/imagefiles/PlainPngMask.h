#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>
#include <optional>

// A mask PNG of a plain layout decoded straight into its one channel that counts: 8-bit grey,
// grey with alpha, RGB or RGBA, not interlaced, without a transparent colour. The green
// component, premultiplied by alpha, is what MaskReading::flattenedGreen gives for Qt's reading
// of the same file, at a fraction of the time (the data inflated in one go, each row unfiltered
// and its green taken in one pass). Anything else, and any file that is not exactly well
// formed, gives nothing: Qt's reader then decodes it as before.
namespace PlainPngMask {

struct Decoded
{
    QImage green;          // Grayscale8, the file's size
    QImage::Format qtForm; // the form Qt's reader gives the file in
};

std::optional<Decoded> decode(const QByteArray &png);

// Whether the header and chunks are of the plain layout decode() takes (the data itself is not
// inflated, so decoding may still give nothing).
bool takes(const QByteArray &png);

// The green plane reduced to `target` (no larger than the file's size either way) row by row as
// the data is inflated: each pixel the mean of the area it covers. What it costs is the target
// plane and a few rows, whatever the file's size. Nothing for what decode() declines.
std::optional<QImage> decodeReduced(const QByteArray &png, QSize target);

// The rows of a file of the plain layout inflated and unfiltered one at a time, holding two
// rows whatever the file's size.
class RowReader
{
public:
    RowReader();
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // False when `png` is not of the plain layout. `png` must outlive the reader.
    bool start(const QByteArray &png);
    QSize size() const;
    int channels() const; // 1 grey, 2 grey and alpha, 3 colour, 4 colour and alpha
    // Chunks that tell Qt's reader how the colours look (gAMA, cHRM, sRGB, iCCP).
    bool statesColours() const;
    // The next row's samples, valid until the next call; null on damaged data, when the data
    // ends before the last row, and past the last row.
    const uchar *next();
    // Each row's green component premultiplied by alpha, as decode() gives it, in two steps
    // that may run on two threads, one row behind the other: each row as stored (its filter
    // byte, then storedBytes() - 1 filtered bytes) into `stored`, which has room for 4 bytes
    // more; then, in order, each stored row unfiltered in place against the row above it as
    // unfiltered here (null for the first; of a colour file only the green samples are), its
    // green into `green`. False where next() would give nothing.
    size_t storedBytes() const;
    bool nextStored(uchar *stored);
    bool greenOfStored(uchar *stored, const uchar *above, uchar *green) const;
    // After the last row: whether the data ends there, as a file the plain decode takes must.
    bool endsThere();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace PlainPngMask
