#include "effects/BandedComposition.h"

#include "effects/BlendWithMask.h"
#include "effects/BlurRadius.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/PixelRows.h"
#include "effects/RedactionStyle.h"
#include "effects/Utils.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

struct BandedComposition::Plan
{
    bool valid = false;
    bool photoHasAlpha = false;
    bool backgroundHasAlpha = false; // the blurred layer's format (the photo's when no blur)
    int width = 0;
    std::optional<QRgb> fill;       // the fill style's colour in place of the blur
    bool completesCoverage = false; // RedactionStyle::completesCoverage
    std::unique_ptr<DiscBlur::BandBlur> blur;
    PixelRows::RowOperation background;
    PixelRows::RowOperation inFocus;
};

namespace {

// The steps take straight colours, while translucent layers store colours multiplied by alpha;
// this and premultiply() frame a step.
void unpremultiply(QRgb *row, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        row[x] = qUnpremultiply(row[x]);
}

void premultiply(QRgb *row, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        row[x] = qPremultiply(row[x]);
}

// A step on [begin, end) of a row, straight around it where the layer is premultiplied (as
// PixelRows runs it on a whole layer).
void applyStep(const PixelRows::RowOperation &step, QRgb *row, int begin, int end, int y,
               bool premultiplied)
{
    // composeRow passes begin above end when no pixel of the row needs the layer.
    if (begin >= end)
        return;
    if (premultiplied)
        unpremultiply(row, begin, end);
    step(row, begin, end, y);
    if (premultiplied)
        premultiply(row, begin, end);
}

// The columns of [begin, end) from the first to the last whose value is not `value`; empty at
// `end` when all are. Eight at a time where they all are.
PixelRows::Span spanNot(const uchar *row, int begin, int end, uchar value)
{
    const uint64_t all = 0x0101010101010101ull * value;
    const auto differs = [&](int x) {
        uint64_t word = 0;
        std::memcpy(&word, row + x, 8);
        return word != all;
    };
    int first = begin;
    while (first + 8 <= end && !differs(first))
        first += 8;
    while (first < end && row[first] == value)
        ++first;
    if (first == end)
        return {end, end};
    int last = end;
    while (last - 8 > first && !differs(last - 8))
        last -= 8;
    while (row[last - 1] == value)
        --last;
    return {first, last};
}

class TileComposer : public BandedComposition::Worker
{
public:
    // The scratch row is as wide as the picture, so it can be indexed by the same x as the photo
    // and the mask.
    explicit TileComposer(const BandedComposition::Plan &plan)
        : m_plan(plan), m_blur(plan.blur->makeWorker()), m_inFocus(size_t(plan.width))
    {
    }

    void run(int strip, int y0, int y1, const uchar *const *photoRows, const uchar *const *maskRows,
             uchar *const *outRows) override
    {
        const DiscBlur::BandBlur &blur = *m_plan.blur;
        const int x0 = blur.stripX(strip);
        const int x1 = x0 + blur.stripWidth(strip);
        // Where each layer shows: the background where the mask is above 0, the in-focus
        // version where it is below 255. Rows the background shows nowhere need no blur.
        m_painted.resize(size_t(y1 - y0));
        m_open.resize(size_t(y1 - y0));
        m_wanted.resize(size_t(y1 - y0));
        for (int y = y0; y < y1; ++y) {
            const uchar *mask = maskRows[y];
            const PixelRows::Span painted = spanNot(mask, x0, x1, 0);
            const size_t i = size_t(y - y0);
            m_painted[i] = painted;
            m_open[i] = spanNot(mask, x0, x1, 255);
            m_wanted[i] = painted.begin < painted.end;
        }
        if (blur.blurs()) {
            m_blur->run(strip, y0, y1, photoRows, outRows, m_wanted.data());
        } else if (m_plan.fill) {
            for (int y = y0; y < y1; ++y)
                if (m_wanted[size_t(y - y0)]) {
                    auto *row = reinterpret_cast<QRgb *>(outRows[y]);
                    std::fill(row + x0, row + x1, *m_plan.fill);
                }
        } else {
            for (int y = y0; y < y1; ++y)
                if (m_wanted[size_t(y - y0)])
                    std::memcpy(outRows[y] + size_t(x0) * 4, photoRows[y] + size_t(x0) * 4,
                                size_t(x1 - x0) * 4);
        }
        for (int y = y0; y < y1; ++y)
            composeRow(y, x0, x1, m_painted[size_t(y - y0)], m_open[size_t(y - y0)],
                       reinterpret_cast<const QRgb *>(photoRows[y]), maskRows[y],
                       reinterpret_cast<QRgb *>(outRows[y]));
    }

private:
    // The row holds the blurred layer where painted and gets the composite in [x0, x1).
    void composeRow(int y, int x0, int x1, PixelRows::Span painted, PixelRows::Span open,
                    const QRgb *photo, const uchar *mask, QRgb *row)
    {
        if (m_plan.background)
            applyStep(m_plan.background, row, painted.begin, painted.end, y,
                      m_plan.backgroundHasAlpha);
        const QRgb *under = photo;
        if (m_plan.inFocus && open.begin < open.end) {
            QRgb *copy = m_inFocus.data();
            std::copy(photo + open.begin, photo + open.end, copy + open.begin);
            applyStep(m_plan.inFocus, copy, open.begin, open.end, y, m_plan.photoHasAlpha);
            under = copy;
        }
        // Unpainted on either side of the painted part (all of it when nothing is painted, the
        // span then being empty at x1): the in-focus version as it is.
        std::copy(under + x0, under + painted.begin, row + x0);
        std::copy(under + painted.end, under + x1, row + painted.end);
        for (int x = painted.begin; x < painted.end; ++x) {
            const uint32_t weight =
                m_plan.completesCoverage ? RedactionStyle::completedWeight(mask[x]) : mask[x];
            if (weight == 0)
                row[x] = under[x];
            else if (weight != 255)
                row[x] = BlendWithMask::mixPixel(row[x], under[x], weight);
        }
    }

    const BandedComposition::Plan &m_plan;
    std::unique_ptr<DiscBlur::BandBlur::Worker> m_blur;
    std::vector<QRgb> m_inFocus;
    PixelRows::Spans m_painted;
    PixelRows::Spans m_open;
    std::vector<uchar> m_wanted;
};

} // namespace

BandedComposition::BandedComposition(QSize size, double uprightWidth,
                                     const std::shared_ptr<const CoreFilterObject> &settings,
                                     bool photoHasAlpha, bool translucent, int workers)
    : m_plan(std::make_unique<Plan>())
{
    Plan &p = *m_plan;
    if (size.isEmpty() || !Composition::worksInBands(settings))
        return;
    const RedactionStyle::Style style = RedactionStyle::styleOf(settings);
    const bool fills = style == RedactionStyle::Style::Fill;
    const float radius =
        fills ? 0.0f
              : blurRadius(settings ? floatValue(settings->blurAmount()) : 0.0f, uprightWidth);
    // As the whole picture's blur: no blur below a radius of 1, alpha averaged only for a
    // photo that has translucent pixels.
    p.blur = std::make_unique<DiscBlur::BandBlur>(size, radius, translucent, workers);
    if (!p.blur->isValid())
        return;
    p.photoHasAlpha = photoHasAlpha;
    p.backgroundHasAlpha = fills ? false : p.blur->blurs() ? translucent : photoHasAlpha;
    p.width = size.width();
    if (fills)
        p.fill = RedactionStyle::fillColour(settings);
    p.completesCoverage = RedactionStyle::completesCoverage(style);
    // No step moves the fill's colour.
    if (!fills)
        p.background = Composition::backgroundSteps(settings);
    p.inFocus = Composition::inFocusSteps(settings);
    p.valid = true;
}

// Defined here because unique_ptr can delete a Plan only where the type is complete.
BandedComposition::~BandedComposition() = default;

bool BandedComposition::isValid() const
{
    return m_plan->valid;
}

QImage::Format BandedComposition::resultFormat() const
{
    return m_plan->photoHasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Rows needed above and below a tile; 0 without a blur, when a tile reads just its own rows.
int BandedComposition::reach() const
{
    return m_plan->valid && m_plan->blur->blurs() ? m_plan->blur->reach() : 0;
}

int BandedComposition::strips() const
{
    return m_plan->valid ? m_plan->blur->strips() : 0;
}

int BandedComposition::maxWorkers() const
{
    return m_plan->valid ? m_plan->blur->maxWorkers() : 1;
}

// Gives nullptr for an invalid plan, so callers check isValid() first.
std::unique_ptr<BandedComposition::Worker> BandedComposition::makeWorker() const
{
    if (!m_plan->valid)
        return nullptr;
    return std::make_unique<TileComposer>(*m_plan);
}
