#pragma once

#include "effects/PixelRows.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

// The flat disc blur on the edge-clamped image: every output pixel is the plain average of
// the input pixels at integer offsets (dx, dy) with dx² + dy² <= radius², where pixels
// outside the image repeat the nearest edge pixel. The average is taken in linear light on
// premultiplied values (alpha averaged alongside), so edges neither darken nor fade.
namespace DiscBlur {

// Offsets of the disc: halfWidth[d] is the largest w with w² + d² <= radius², for
// d = 0..reach; count is the number of offsets.
struct Disc
{
    int reach = 0;
    std::vector<int> halfWidth;
    int64_t count = 1;
};
Disc discForRadius(float radius);

// The blurred image, the source's size; RGB32 for an opaque source, else ARGB32
// premultiplied; any format is accepted. A radius below 1 (or not a number) only converts.
// maxThreads <= 0 uses every core; the result is the same for every thread count. Empty for
// an empty source or a radius whose working memory would pass 256 MB a worker (about 2000).
// With `needed` (one span of columns a row; rows past its end need none), the blur is made only
// about where some span reaches, strip by strip and row by row: the spans' pixels are as
// without it, every other pixel either that too or opaque black (transparent black with
// alpha). For a picture that a mask mostly hides.
// From a radius of about 100 on, the blur is worked out on a grid of cells (CoarseDisc) whose
// cost does not grow with the radius, within half a level on average of the exact sums.
QImage discBlur(const QImage &image, float radius, int maxThreads = 0,
                const PixelRows::Spans *needed = nullptr);

// The blur by exact sums at every radius: the grid's reference.
QImage exactDiscBlur(const QImage &image, float radius, int maxThreads = 0);

// The halo-free form: each pixel of the disc counts with the weight of weights' green
// component (0..255), sum(pixel x weight) / sum(weight), in linear light on premultiplied
// values. A pixel with no weight within the disc comes out black (transparent black with
// alpha). A radius below 1 takes the pixel alone. Empty when weights is empty or of another
// size, and as discBlur for the rest (`needed` too).
QImage weightedDiscBlur(const QImage &image, const QImage &weights, float radius,
                        int maxThreads = 0, const PixelRows::Spans *needed = nullptr);

// The plain blur made tile by tile from rows that come and go (the streaming export), with the
// very values discBlur gives. A tile is output rows [y0, y1) of one strip of columns; it reads
// the source rows y0 - reach() .. y1 - 1 + reach(), clamped to the picture, through a table of
// row pointers (RGB32, or ARGB32 premultiplied with alpha) and writes its part of the output
// rows through another. Each thread uses a worker of its own. The running sums of a strip are
// kept between tiles, so a tile that starts where an earlier one of its strip ended (or a little
// below) goes on from there instead of starting over.
class BandBlur
{
public:
    // withAlpha: the source has translucent pixels (discBlur's choice for a source that is not
    // opaque). A radius below 1 does not blur (blurs() is false). The strips are narrow enough
    // that `workers` threads each find a strip of their own, as continuing needs.
    BandBlur(QSize size, float radius, bool withAlpha, int workers = 0);
    ~BandBlur();
    BandBlur(const BandBlur &) = delete;
    BandBlur &operator=(const BandBlur &) = delete;

    // False when the radius needs more working memory a worker than discBlur allows.
    bool isValid() const { return m_valid; }
    bool blurs() const;
    int reach() const;
    int strips() const;
    int stripX(int strip) const;
    int stripWidth(int strip) const;
    // Threads that may blur at once within the memory discBlur allows them.
    int maxWorkers() const;

    class Worker
    {
    public:
        virtual ~Worker() = default;
        // wanted (nullable): one flag a row of the tile; rows flagged 0 are not written.
        virtual void run(int strip, int y0, int y1, const uchar *const *sourceRows,
                         uchar *const *outRows, const uchar *wanted) = 0;
    };
    std::unique_ptr<Worker> makeWorker() const;

    struct Plan;

private:
    std::shared_ptr<Plan> m_plan;
    bool m_valid = false;
};

} // namespace DiscBlur
