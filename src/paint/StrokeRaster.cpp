#include "paint/StrokeRaster.h"

#include "effects/ParallelWork.h"
#include "paint/BrushStampProfile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace StrokeRaster {

namespace {

// A segment is never split into more stamps than this (as on the canvas).
constexpr std::size_t kMaxStampsPerSegment = std::size_t(1) << 20;
constexpr int kBandRows = 64;

// The canvas's 8-bit blending, kept in floats: a mask made at the photo's size has no reason to
// round after every stamp.
struct Band
{
    int y0 = 0;
    int y1 = 0;
    int width = 0;
    std::vector<float> green;
    float *row(int y) { return green.data() + size_t(y - y0) * size_t(width); }
};

// The stamps' hardness in whole percents, as the canvas picks its stamp file.
float stampHardness(float hardness)
{
    const float scaled = hardness * 100.0f;
    if (!std::isfinite(scaled))
        return 1.0f;
    return std::clamp(std::round(scaled), 0.0f, 100.0f) / 100.0f;
}

// One stamp of diameter d centred at (cx, cy), pixel centres at +0.5: the brush profile at each
// pixel's distance, with 4 x 4 samples where the rim is sharper than about two pixels.
void drawStamp(Band &band, double cx, double cy, double d, float hardness, float paint,
               float strength, bool eraser)
{
    const double half = d / 2.0;
    if (!(half > 0) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(half))
        return;
    // Bounds as doubles first: a step read from a file may lie anywhere.
    const auto within = [](double v, int lo, int hi) {
        return int(std::clamp(v, double(lo), double(hi)));
    };
    const int top = within(std::floor(cy - half), band.y0, band.y1);
    const int bottom = within(std::ceil(cy + half) + 1, band.y0, band.y1);
    const int left = within(std::floor(cx - half), 0, band.width);
    const int right = within(std::ceil(cx + half) + 1, 0, band.width);
    if (top >= bottom || left >= right)
        return;
    const bool sharpRim = (1.0 - hardness) * half < 2.0;
    const double inner = hardness * half; // coverage 1 within
    const double inner2 = inner * inner * (1.0 - 1e-9);
    const double half2 = half * half;
    for (int y = top; y < bottom; ++y) {
        float *row = band.row(y);
        const double dy = y + 0.5 - cy;
        for (int x = left; x < right; ++x) {
            const double dx = x + 0.5 - cx;
            const double r2 = dx * dx + dy * dy;
            float coverage = 0.0f;
            if (r2 <= inner2 && !sharpRim) {
                coverage = 1.0f;
            } else if (sharpRim) {
                // Pixels wholly inside or outside the rim's reach need no samples.
                const double r = std::sqrt(r2);
                if (r + 0.71 <= inner) {
                    coverage = 1.0f;
                } else if (r - 0.71 >= half) {
                    continue;
                } else {
                    float sum = 0.0f;
                    for (int sy = 0; sy < 4; ++sy) {
                        for (int sx = 0; sx < 4; ++sx) {
                            const double px = dx + (sx - 1.5) / 4.0, py = dy + (sy - 1.5) / 4.0;
                            sum += BrushStampProfile::coverage(
                                float(std::sqrt(px * px + py * py) / half), hardness);
                        }
                    }
                    coverage = sum / 16.0f;
                }
            } else if (r2 < half2) {
                coverage = BrushStampProfile::coverage(float(std::sqrt(r2) / half), hardness);
            }
            if (coverage <= 0.0f)
                continue;
            const float a = coverage * strength;
            row[x] = eraser ? row[x] * (1.0f - coverage) : paint * coverage + row[x] * (1.0f - a);
        }
    }
}

// The segment's stamps, as the canvas places them: from the start towards the end, the end
// itself left to the next segment.
// `cell`: picture pixels per band pixel (the band may hold the mask at a reduced size).
void drawSegment(Band &band, const AKPaintStep &step, QSize size, int cell)
{
    const double scale = step.scaleForCanvasWidth(size.width());
    const double d = double(step.pointSize()) * scale / cell;
    if (!(d > 0))
        return;
    const double spacing = double(step.brushPixelStep()) * scale;
    const double sx = step.start().x() * size.width() / cell;
    const double sy = step.start().y() * size.height() / cell;
    const double ex = step.end().x() * size.width() / cell;
    const double ey = step.end().y() * size.height() / cell;
    const double half = d / 2.0;
    if (std::max(sy, ey) + half < band.y0 || std::min(sy, ey) - half > band.y1)
        return;
    const double dx = ex - sx, dy = ey - sy;
    // The stamps' count follows from the picture's lengths, whatever the band's scale.
    const float length = std::sqrt(float(dx * dx + dy * dy)) * float(cell);
    std::size_t count = 1;
    const float stamps = std::ceil(length / float(spacing));
    if (spacing > 0 && std::isfinite(stamps) && stamps > 1)
        count = std::size_t(std::min(stamps, float(kMaxStampsPerSegment)));
    float r = 0, g = 0, b = 0, a = 0;
    step.color().getRgbF(&r, &g, &b, &a);
    const float hardness = stampHardness(step.hardness());
    for (std::size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(count);
        const double cy = sy + dy * t;
        if (cy + half < band.y0 || cy - half > band.y1)
            continue;
        drawStamp(band, sx + dx * t, cy, d, hardness, step.eraser() ? 0.0f : g,
                  step.eraser() ? 1.0f : a, step.eraser());
    }
}

// A picture step's coverage scaled to the mask as the canvas scales it.
QImage pictureAt(const AKPaintStep &step, QSize size)
{
    QImage mask = step.picture().convertToFormat(QImage::Format_RGB32);
    if (!mask.isNull() && mask.size() != size)
        mask = mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB32);
    return mask;
}

qsizetype replayStart(const AKPaintStepList &steps)
{
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        const AKPaintStep::Kind kind = steps.at(i)->kind();
        if (kind == AKPaintStep::Kind::Clear || kind == AKPaintStep::Kind::Picture)
            return i;
    }
    return 0;
}

// Steps [from, to) drawn over what the band holds.
void drawSteps(Band &band, const AKPaintStepList &steps, qsizetype from, qsizetype to, QSize size,
               int cell, const std::vector<QImage> &pictures)
{
    for (qsizetype i = from; i < to; ++i) {
        const AKPaintStep &step = *steps.at(i);
        float r = 0, g = 0, b = 0, a = 0;
        step.color().getRgbF(&r, &g, &b, &a);
        switch (step.kind()) {
        case AKPaintStep::Kind::Segment:
            drawSegment(band, step, size, cell);
            break;
        case AKPaintStep::Kind::Clear:
            std::fill(band.green.begin(), band.green.end(), 0.0f);
            break;
        case AKPaintStep::Kind::Invert:
            for (float &v : band.green)
                v = std::max(0.0f, g - v);
            break;
        case AKPaintStep::Kind::Picture: {
            const QImage &picture = pictures[size_t(i)];
            for (int y = band.y0; y < band.y1; ++y) {
                float *row = band.row(y);
                const auto *in = picture.isNull()
                                     ? nullptr
                                     : reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                for (int x = 0; x < band.width; ++x)
                    row[x] = in ? g * float(qGreen(in[x])) / 255.0f : 0.0f;
            }
            break;
        }
        }
    }
}

// Picture pixels per pixel the mask is first drawn at. A soft brush's rim spans many pixels of
// a large photo; drawn at a size where it still spans 24 and enlarged by bilinear steps, it is
// within a level of the rim drawn at full size, at a fraction of the cost (a big soft brush's
// stamps overlap dozens of times). Sharp rims and pictures are drawn at full size.
int cellFor(const AKPaintStepList &steps, QSize size, qsizetype from)
{
    double sharpest = 1e9;
    for (qsizetype i = from; i < steps.size(); ++i) {
        const AKPaintStep &step = *steps.at(i);
        if (step.kind() == AKPaintStep::Kind::Picture)
            return 1;
        if (!step.isSegment() || !(step.pointSize() > 0))
            continue;
        const double half = step.pointSize() * step.scaleForCanvasWidth(size.width()) / 2.0;
        sharpest = std::min(sharpest, (1.0 - stampHardness(step.hardness())) * half);
    }
    return std::clamp(int(sharpest / 24.0), 1, 64);
}

void drawBand(Band &band, const AKPaintStepList &steps, QSize size, int cell,
              const std::vector<QImage> &pictures)
{
    std::fill(band.green.begin(), band.green.end(), 0.0f);
    drawSteps(band, steps, replayStart(steps), steps.size(), size, cell, pictures);
}

std::vector<QImage> picturesOf(const AKPaintStepList &steps, QSize size)
{
    std::vector<QImage> pictures(size_t(steps.size()));
    for (qsizetype i = replayStart(steps); i < steps.size(); ++i)
        if (steps.at(i)->kind() == AKPaintStep::Kind::Picture)
            pictures[size_t(i)] = pictureAt(*steps.at(i), size);
    return pictures;
}

uchar level(float v)
{
    return uchar(std::clamp(int(std::lround(v * 255.0f)), 0, 255));
}

} // namespace

namespace {

// Rows [y0, y1) of the mask into `out` (one byte a pixel), from a band at the mask's size or,
// for soft brushes, from a band at a reduced size enlarged by bilinear steps.
class RowMaker
{
public:
    RowMaker(const AKPaintStepList &steps, QSize size)
        : m_steps(steps), m_size(size), m_cell(cellFor(steps, size, replayStart(steps))),
          m_small((size.width() + m_cell - 1) / m_cell, (size.height() + m_cell - 1) / m_cell),
          m_pictures(picturesOf(steps, m_small))
    {
        m_band.width = m_small.width();
        if (m_cell > 1) {
            m_columns.resize(size_t(size.width()));
            for (int x = 0; x < size.width(); ++x)
                m_columns[size_t(x)] = between(x, m_small.width());
        }
    }

    void make(int y0, int y1, const std::function<uchar *(int)> &out)
    {
        if (m_cell == 1) {
            draw(y0, y1);
            for (int y = y0; y < y1; ++y) {
                const float *row = m_band.row(y);
                uchar *to = out(y);
                for (int x = 0; x < m_size.width(); ++x)
                    to[x] = level(row[x]);
            }
            return;
        }
        const Between first = between(y0, m_small.height());
        const Between last = between(y1 - 1, m_small.height());
        draw(first.cell, std::min(m_small.height(), last.cell + 2));
        for (int y = y0; y < y1; ++y) {
            const Between along = between(y, m_small.height());
            const float *upper = m_band.row(along.cell);
            const float *lower = m_band.row(std::min(m_small.height() - 1, along.cell + 1));
            uchar *to = out(y);
            for (int x = 0; x < m_size.width(); ++x) {
                const Between &c = m_columns[size_t(x)];
                const int right = std::min(m_small.width() - 1, c.cell + 1);
                const float top = upper[c.cell] + c.share * (upper[right] - upper[c.cell]);
                const float bottom = lower[c.cell] + c.share * (lower[right] - lower[c.cell]);
                to[x] = level(top + along.share * (bottom - top));
            }
        }
    }

private:
    struct Between
    {
        int cell = 0;
        float share = 0.0f;
    };
    // A picture pixel's place among the small mask's pixel centres (clamped at the sides).
    Between between(int x, int count) const
    {
        const double at = (x + 0.5) / m_cell - 0.5;
        if (at <= 0)
            return {0, 0.0f};
        const int cell = int(at);
        if (cell >= count - 1)
            return {count - 1, 0.0f};
        return {cell, float(at - cell)};
    }

    void draw(int y0, int y1)
    {
        m_band.y0 = y0;
        m_band.y1 = y1;
        m_band.green.resize(size_t(y1 - y0) * size_t(m_band.width));
        drawBand(m_band, m_steps, m_size, m_cell, m_pictures);
    }

    const AKPaintStepList &m_steps;
    const QSize m_size;
    const int m_cell;
    const QSize m_small;
    const std::vector<QImage> m_pictures;
    std::vector<Between> m_columns;
    Band m_band;
};

} // namespace

void renderRows(const AKPaintStepList &steps, QSize size, int y0, int y1, uchar *const *rows)
{
    if (size.isEmpty() || y0 >= y1)
        return;
    RowMaker maker(steps, size);
    for (int from = y0; from < y1; from += kBandRows)
        maker.make(from, std::min(y1, from + kBandRows), [&](int y) { return rows[y - y0]; });
}

struct Rows::Prepared
{
    AKPaintStepList steps;
    // Copied for each call: its pictures are shared, its band is the caller's own.
    std::optional<RowMaker> maker;
};

Rows::Rows(AKPaintStepList steps, QSize size) : m_size(size)
{
    auto prepared = std::make_unique<Prepared>();
    prepared->steps = std::move(steps);
    if (!size.isEmpty())
        prepared->maker.emplace(prepared->steps, size);
    m_prepared = std::move(prepared);
}

Rows::~Rows() = default;

void Rows::draw(int y0, int y1, uchar *const *rows) const
{
    if (!m_prepared->maker || y0 >= y1)
        return;
    RowMaker maker = *m_prepared->maker;
    for (int from = y0; from < y1; from += kBandRows)
        maker.make(from, std::min(y1, from + kBandRows), [&](int y) { return rows[y - y0]; });
}

QImage render(const AKPaintStepList &steps, QSize size, int maxThreads)
{
    if (size.isEmpty())
        return {};
    QImage mask(size, QImage::Format_RGB32);
    if (mask.isNull())
        return {};
    const int bands = (size.height() + kBandRows - 1) / kBandRows;
    ParallelWork::run(bands, maxThreads, [&] {
        auto maker = std::make_shared<RowMaker>(steps, size);
        auto bytes = std::make_shared<std::vector<uchar>>(size_t(kBandRows) * size.width());
        return std::function<void(int)>([&, maker, bytes](int index) {
            const int y0 = index * kBandRows;
            const int y1 = std::min(size.height(), y0 + kBandRows);
            maker->make(y0, y1,
                        [&](int y) { return bytes->data() + size_t(y - y0) * size.width(); });
            for (int y = y0; y < y1; ++y) {
                const uchar *row = bytes->data() + size_t(y - y0) * size.width();
                auto *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
                for (int x = 0; x < size.width(); ++x)
                    out[x] = qRgb(0, row[x], 0);
            }
        });
    });
    return mask;
}

namespace {

// The rows steps [from, to) can touch when drawn at full size (drawStamp's bounds), or every
// row when one of them is not a brush segment.
std::pair<int, int> rowsTouched(const AKPaintStepList &steps, qsizetype from, qsizetype to,
                                QSize size)
{
    double top = size.height(), bottom = 0;
    for (qsizetype i = from; i < to; ++i) {
        const AKPaintStep &step = *steps.at(i);
        if (!step.isSegment())
            return {0, size.height()};
        const double half = double(step.pointSize()) * step.scaleForCanvasWidth(size.width()) / 2;
        const double sy = step.start().y() * size.height(), ey = step.end().y() * size.height();
        if (!std::isfinite(half) || !std::isfinite(sy) || !std::isfinite(ey))
            return {0, size.height()};
        top = std::min(top, std::floor(std::min(sy, ey) - std::abs(half)) - 1);
        bottom = std::max(bottom, std::ceil(std::max(sy, ey) + std::abs(half)) + 2);
    }
    const int y0 = int(std::clamp(top, 0.0, double(size.height())));
    const int y1 = int(std::clamp(bottom, 0.0, double(size.height())));
    return {y0, std::max(y0, y1)};
}

} // namespace

struct Picture::Kept
{
    Band band;
    QSize size;
    qsizetype drawn = 0;
    std::shared_ptr<AKPaintStep> last;
    // The band in 8 bits, brought up to date only in the rows the last steps touched: a stroke
    // costs its own rows, not the whole picture's.
    QImage image;
};

Picture::Picture(QSize size) : m_kept(std::make_unique<Kept>())
{
    m_kept->size = size.isEmpty() ? QSize() : size;
    m_kept->band.y1 = m_kept->size.height();
    m_kept->band.width = m_kept->size.width();
    m_kept->band.green.assign(size_t(m_kept->size.width()) * size_t(m_kept->size.height()), 0.0f);
}

Picture::~Picture() = default;

QSize Picture::size() const
{
    return m_kept->size;
}

void Picture::draw(const AKPaintStepList &steps)
{
    Kept &k = *m_kept;
    if (k.size.isEmpty())
        return;
    // Only steps appended since the last call go on top; anything else (an undo, another list)
    // draws the picture again.
    const bool appended =
        k.drawn <= steps.size() && (k.drawn == 0 || steps.at(k.drawn - 1) == k.last);
    qsizetype from = k.drawn;
    const bool whole = !appended || k.drawn == 0 || k.image.isNull();
    if (!appended || k.drawn == 0)
        from = replayStart(steps);
    std::vector<QImage> pictures(size_t(steps.size()));
    for (qsizetype i = from; i < steps.size(); ++i)
        if (steps.at(i)->kind() == AKPaintStep::Kind::Picture)
            pictures[size_t(i)] = pictureAt(*steps.at(i), k.size);
    if (!appended || k.drawn == 0) {
        // Drawn anew (an undo, a replaced list): bands of rows on every core, each the very
        // floats one pass over the whole picture gives.
        const int width = k.size.width();
        const int bands = (k.size.height() + kBandRows - 1) / kBandRows;
        ParallelWork::run(bands, 0, [&] {
            return std::function<void(int)>([&](int index) {
                Band band;
                band.y0 = index * kBandRows;
                band.y1 = std::min(k.size.height(), band.y0 + kBandRows);
                band.width = width;
                band.green.assign(size_t(band.y1 - band.y0) * size_t(width), 0.0f);
                drawSteps(band, steps, from, steps.size(), k.size, 1, pictures);
                std::copy(band.green.begin(), band.green.end(),
                          k.band.green.begin() + std::ptrdiff_t(band.y0) * width);
            });
        });
    } else {
        drawSteps(k.band, steps, from, steps.size(), k.size, 1, pictures);
    }
    const auto [y0, y1] =
        whole ? std::pair(0, k.size.height()) : rowsTouched(steps, from, steps.size(), k.size);
    k.drawn = steps.size();
    k.last = steps.isEmpty() ? nullptr : steps.last();

    if (k.image.isNull())
        k.image = QImage(k.size, QImage::Format_RGB32);
    if (k.image.isNull())
        return;
    for (int y = y0; y < y1; ++y) {
        const float *row = k.band.green.data() + size_t(y) * size_t(k.size.width());
        auto *out = reinterpret_cast<QRgb *>(k.image.scanLine(y));
        for (int x = 0; x < k.size.width(); ++x)
            out[x] = qRgb(0, level(row[x]), 0);
    }
}

QImage Picture::mask() const
{
    return m_kept->image;
}

} // namespace StrokeRaster
