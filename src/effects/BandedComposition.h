#pragma once

#include <QImage>
#include <QSize>
#include <memory>

class CoreFilterObject;

// The composition made band by band, for an export whose rows are decoded, composed and
// encoded as they come: the very values Composition::compose gives, for the settings whose steps
// all work pixel by pixel but the disc blur (Composition::worksInBands), the fill style too. A tile
// is output rows [y0, y1) of one strip of columns; it reads the photo's rows within the blur's
// reach above and below (clamped to the picture), the mask's rows of the tile, and writes the
// tile's part of the output rows. Tiles are independent: any number of threads may compose them,
// each with a worker of its own.
class BandedComposition
{
public:
    // `size`: the picture as its rows come (the stored layout: blur and blend look the same
    // turned any way); `uprightWidth`: the width the blur radius follows. `photoHasAlpha`: the
    // photo's format has alpha (the result then is ARGB32 premultiplied, else RGB32);
    // `translucent`: some photo pixel is not opaque (the blur then averages alpha too).
    // `workers`: the threads that will compose its tiles (0: one per core).
    BandedComposition(QSize size, double uprightWidth,
                      const std::shared_ptr<const CoreFilterObject> &settings, bool photoHasAlpha,
                      bool translucent, int workers = 0);
    ~BandedComposition();
    BandedComposition(const BandedComposition &) = delete;
    BandedComposition &operator=(const BandedComposition &) = delete;

    // False when the settings need the whole picture or the blur's working memory is too large.
    bool isValid() const;
    QImage::Format resultFormat() const;
    int reach() const;
    int strips() const;
    int maxWorkers() const;

    class Worker
    {
    public:
        virtual ~Worker() = default;
        // Photo rows in the pipeline's form (RGB32, or ARGB32 premultiplied with alpha), mask
        // rows as grey weights (the blend mask: MaskPlane, edge-softened), output rows in
        // resultFormat(); each table is indexed by row.
        virtual void run(int strip, int y0, int y1, const uchar *const *photoRows,
                         const uchar *const *maskRows, uchar *const *outRows) = 0;
    };
    std::unique_ptr<Worker> makeWorker() const;

    struct Plan;

private:
    std::unique_ptr<Plan> m_plan;
};
