#include "effects/DeepComposition.h"

#include "effects/BlurRadius.h"
#include "effects/Composition.h"
#include "effects/ContrastCurve.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/ExposureAdjust.h"
#include "effects/HighlightsRecovery.h"
#include "effects/LinearLight.h"
#include "effects/LinearPixel.h"
#include "effects/ParallelWork.h"
#include "effects/RedactionStyle.h"
#include "effects/SaturationAdjust.h"
#include "effects/Utils.h"
#include "effects/VibranceAdjust.h"
#include "effects/VignetteTint.h"
#include "effects/WarmthShift.h"

#include <QColor>
#include <QColorSpace>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace DeepComposition {

namespace {

// The scratch one worker's prefix rows may take; fewer workers run beyond it.
constexpr double kScratchBytes = 256.0 * 1024 * 1024;

const std::vector<float> &linearTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = float(LinearLight::toLinear(double(i) / 65535.0));
        return t;
    }();
    return table;
}

// The sRGB curve sampled finely enough that straight lines between its samples stay far below
// a 16-bit step (it is a straight line itself near black).
const std::vector<double> &encodeTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(65537);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = LinearLight::toEncoded(double(i) / 65536.0) * 65535.0;
        return t;
    }();
    return table;
}

quint16 encoded(double linear)
{
    const double at = std::clamp(linear, 0.0, 1.0) * 65536.0;
    const size_t i = std::min(size_t(at), size_t(65535));
    const std::vector<double> &t = encodeTable();
    return quint16(
        std::lround(std::clamp(t[i] + (t[i + 1] - t[i]) * (at - double(i)), 0.0, 65535.0)));
}

// In linear light, every component c becomes t + (c - t) * scale (t that component of
// `toward`), clipped: the exposure and the vignette of the 8-bit steps, without their tables.
LinearPixel::Operation exposureToward(double scale, const QColor &toward)
{
    const QColor target = toward.isValid() ? toward.toRgb() : QColor(0, 0, 0);
    const std::array<float, 3> t{float(LinearLight::toLinear(target.redF())),
                                 float(LinearLight::toLinear(target.greenF())),
                                 float(LinearLight::toLinear(target.blueF()))};
    const auto k = float(scale);
    return [t, k](LinearPixel::Row &row) {
        float *planes[3] = {row.r.data(), row.g.data(), row.b.data()};
        for (size_t c = 0; c < 3; ++c)
            for (int i = 0; i < row.n; ++i)
                planes[c][i] = std::clamp(t[c] + (planes[c][i] - t[c]) * k, 0.0f, 1.0f);
    };
}

// `table` (sampled at steps of 1 / (size - 1) over [0, 1]) at `x`, between its samples.
template <typename T> double sampled(const std::vector<T> &table, double x)
{
    const double at = std::clamp(x, 0.0, 1.0) * double(table.size() - 1);
    const size_t i = std::min(size_t(at), table.size() - 2);
    return double(table[i]) + (double(table[i + 1]) - double(table[i])) * (at - double(i));
}

// The contrast curve on encoded values, for a row in linear light. Through tables sampled far
// finer than a 16-bit step, as the curve and the sRGB curve are smooth at that scale.
LinearPixel::Operation contrast(float amount)
{
    if (amount == ContrastCurve::kNeutral || std::isnan(amount))
        return {};
    auto curve = std::make_shared<std::vector<double>>(65537);
    for (size_t i = 0; i < curve->size(); ++i)
        (*curve)[i] = std::clamp(ContrastCurve::curve(double(i) / 65536.0, amount), 0.0, 1.0);
    return [curve](LinearPixel::Row &row) {
        const std::vector<double> &encode = encodeTable();
        const std::vector<float> &decode = linearTable();
        for (std::vector<float> *plane : {&row.r, &row.g, &row.b})
            for (float &v : *plane)
                v = float(sampled(decode, sampled(*curve, sampled(encode, v) / 65535.0)));
    };
}

// The pixel-by-pixel steps of the 8-bit composition (Composition::backgroundSteps and
// inFocusSteps), in the same order, on rows in linear light in single precision, rounded to
// 16 bits only once at the end. Empty members are steps at their neutral values.
std::vector<LinearPixel::Operation>
backgroundSteps(const std::shared_ptr<const CoreFilterObject> &settings)
{
    // No record reads as neutral, not as each number at 0 (saturation 0 is grey).
    if (!settings)
        return {};
    std::vector<LinearPixel::Operation> steps{
        contrast(floatSetting(settings, &CoreFilterObject::contrastAmount)),
        HighlightsRecovery::highlightsRecoveryLinear(
            floatSetting(settings, &CoreFilterObject::highlightsAmount)),
        SaturationAdjust::saturationAdjustLinear(
            floatSetting(settings, &CoreFilterObject::saturationAmount)),
        WarmthShift::warmthShiftLinear(floatSetting(settings, &CoreFilterObject::warmthAmount)),
    };
    const float vignette = floatSetting(settings, &CoreFilterObject::vignetteAmount);
    if (vignette > VignetteTint::kNeutral)
        steps.push_back(exposureToward(VignetteTint::ownShare(vignette),
                                       settings->colorVignette().value_or(QColor(0, 0, 0))));
    std::erase_if(steps, [](const LinearPixel::Operation &step) { return !step; });
    return steps;
}

std::vector<LinearPixel::Operation>
inFocusSteps(const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (!settings)
        return {};
    std::vector<LinearPixel::Operation> steps;
    const float brightness = floatSetting(settings, &CoreFilterObject::inFocusBrightness);
    if (brightness != ExposureAdjust::kBrightnessNeutral && !std::isnan(brightness)) {
        const float b = std::clamp(brightness, ExposureAdjust::kBrightnessMinimum,
                                   ExposureAdjust::kBrightnessMaximum);
        steps.push_back(exposureToward(std::exp2(double(b / 50.0f)), QColor(0, 0, 0)));
    }
    steps.push_back(
        WarmthShift::warmthShiftLinear(floatSetting(settings, &CoreFilterObject::inFocusWarmth)));
    steps.push_back(VibranceAdjust::vibranceAdjustLinear(
        floatSetting(settings, &CoreFilterObject::inFocusVividness)));
    std::erase_if(steps, [](const LinearPixel::Operation &step) { return !step; });
    return steps;
}

void resize(LinearPixel::Row &row, int n)
{
    row.n = n;
    row.r.resize(size_t(n));
    row.g.resize(size_t(n));
    row.b.resize(size_t(n));
}

// Columns composed by one work item: narrow enough that the rows of prefix sums a disc reads
// stay in the cache.
constexpr int kStripWidth = 512;

// One worker: the prefix sums along rows of one strip of columns (edges repeated), for the rows
// a band of output rows reads, kept in a ring as the band goes down.
class BandBlur
{
public:
    BandBlur(const QImage &photo, const DiscBlur::Disc &disc)
        : m_photo(photo), m_disc(disc), m_width(photo.width()), m_height(photo.height()),
          m_rows(size_t(2 * disc.reach + 1)), m_tags(m_rows.size(), kNoRow)
    {
        for (std::vector<double> &row : m_rows)
            row.resize(size_t(kStripWidth + 2 * disc.reach + 1) * 3);
    }

    // The strip [x0, x1) that the next averages() read around.
    void setStrip(int x0, int x1)
    {
        if (x0 == m_x0 && x1 == m_x1)
            return;
        m_x0 = x0;
        m_x1 = x1;
        std::fill(m_tags.begin(), m_tags.end(), kNoRow);
    }

    // The linear averages of the discs around (x0, y) .. (x1 - 1, y), within the strip, three
    // channels each, into `out`. Row by row of the disc, so that the inner loop runs over the
    // columns.
    void averages(int y, int x0, int x1, double *out)
    {
        const int reach = m_disc.reach;
        const size_t n = size_t(x1 - x0) * 3;
        std::fill(out, out + n, 0.0);
        for (int dy = -reach; dy <= reach; ++dy) {
            const double *p = prefixRow(y + dy).data();
            const int w = m_disc.halfWidth[size_t(std::abs(dy))];
            const double *last = p + size_t(x0 - m_x0 + w + reach + 1) * 3;
            const double *first = p + size_t(x0 - m_x0 - w + reach) * 3;
            for (size_t i = 0; i < n; ++i)
                out[i] += last[i] - first[i];
        }
        const double scale = 1.0 / double(m_disc.count);
        for (size_t i = 0; i < n; ++i)
            out[i] *= scale;
    }

private:
    // Rows above and below the picture are read too (as its edge rows): no row index marks an
    // empty slot.
    static constexpr int kNoRow = std::numeric_limits<int>::min();

    const std::vector<double> &prefixRow(int y)
    {
        const size_t slot =
            size_t((y % int(m_rows.size()) + int(m_rows.size())) % int(m_rows.size()));
        std::vector<double> &p = m_rows[slot];
        if (m_tags[slot] == y)
            return p;
        m_tags[slot] = y;
        const int row = std::clamp(y, 0, m_height - 1);
        const auto *pixels = reinterpret_cast<const quint16 *>(m_photo.constScanLine(row));
        const std::vector<float> &linear = linearTable();
        const int columns = m_x1 - m_x0 + 2 * m_disc.reach;
        p[0] = p[1] = p[2] = 0;
        for (int i = 0; i < columns; ++i) {
            const int x = std::clamp(m_x0 - m_disc.reach + i, 0, m_width - 1);
            const quint16 *pixel = pixels + size_t(x) * 4;
            for (size_t c = 0; c < 3; ++c)
                p[size_t(i + 1) * 3 + c] = p[size_t(i) * 3 + c] + double(linear[pixel[c]]);
        }
        return p;
    }

    const QImage &m_photo;
    const DiscBlur::Disc &m_disc;
    int m_width;
    int m_height;
    std::vector<std::vector<double>> m_rows;
    std::vector<int> m_tags;
    int m_x0 = -1;
    int m_x1 = -1;
};

} // namespace

bool takes(QImage::Format format, const std::shared_ptr<const CoreFilterObject> &settings)
{
    const bool deep = format == QImage::Format_RGBX64 || format == QImage::Format_Grayscale16;
    return deep && Composition::worksInBands(settings) &&
           RedactionStyle::styleOf(settings) == RedactionStyle::Style::Blur;
}

QImage compose(const QImage &photoIn, const QImage &mask,
               const std::shared_ptr<const CoreFilterObject> &settings, int maxThreads)
{
    if (!takes(photoIn.format(), settings) || mask.isNull())
        return {};
    try {
        const QImage photo = photoIn.convertToFormat(QImage::Format_RGBX64);
        const QImage softened =
            Composition::blendMask(mask, settings).convertToFormat(QImage::Format_RGB32);
        QImage out(photo.size(), QImage::Format_RGBX64);
        if (photo.isNull() || softened.size() != photo.size() || out.isNull())
            return {};
        const float radius = blurRadius(settings ? floatValue(settings->blurAmount()) : 0.0f,
                                        photoIn.deviceIndependentSize().width());
        const bool blurs = radius >= 1.0f;
        const DiscBlur::Disc disc = DiscBlur::discForRadius(blurs ? radius : 0.0f);
        const double scratch =
            double(2 * disc.reach + 1) * double(kStripWidth + 2 * disc.reach + 1) * 24.0;
        const int workers = std::max(
            1, std::min(ParallelWork::workerCount(maxThreads), int(kScratchBytes / scratch)));
        // Bands tall enough that a band's first 2 * reach prefix rows stay a small part.
        const int bandHeight = std::max(32, 8 * disc.reach);
        const int bands = (photo.height() + bandHeight - 1) / bandHeight;
        const int strips = (photo.width() + kStripWidth - 1) / kStripWidth;
        const std::vector<LinearPixel::Operation> backgroundOps = backgroundSteps(settings);
        const std::vector<LinearPixel::Operation> inFocusOps = inFocusSteps(settings);
        const std::vector<float> &linear = linearTable();
        ParallelWork::run(bands * strips, workers, [&]() -> std::function<void(int)> {
            auto blur = std::make_shared<BandBlur>(photo, disc);
            auto averages = std::make_shared<std::vector<double>>(size_t(kStripWidth) * 3);
            auto rows = std::make_shared<std::array<LinearPixel::Row, 2>>();
            return [&, blur, averages, rows](int item) {
                const int band = item / strips;
                const int sx0 = (item % strips) * kStripWidth;
                const int sx1 = std::min(photo.width(), sx0 + kStripWidth);
                blur->setStrip(sx0, sx1);
                LinearPixel::Row &background = (*rows)[0];
                LinearPixel::Row &inFocus = (*rows)[1];
                const int y1 = std::min(photo.height(), (band + 1) * bandHeight);
                for (int y = band * bandHeight; y < y1; ++y) {
                    const auto *under = reinterpret_cast<const quint16 *>(photo.constScanLine(y));
                    const auto *weights = reinterpret_cast<const QRgb *>(softened.constScanLine(y));
                    auto *row = reinterpret_cast<quint16 *>(out.scanLine(y));
                    // The blur is made only over the painted columns of the strip's row.
                    int x0 = sx0;
                    int x1 = sx1;
                    while (x0 < x1 && qGreen(weights[x0]) == 0)
                        ++x0;
                    while (x1 > x0 && qGreen(weights[x1 - 1]) == 0)
                        --x1;
                    if (blurs && x0 < x1)
                        blur->averages(y, x0, x1, averages->data());
                    if (!backgroundOps.empty() && x0 < x1) {
                        resize(background, x1 - x0);
                        for (int x = x0; x < x1; ++x) {
                            const size_t i = size_t(x - x0);
                            const quint16 *p = under + size_t(x) * 4;
                            const double *a = averages->data() + i * 3;
                            background.r[i] = blurs ? float(a[0]) : linear[p[0]];
                            background.g[i] = blurs ? float(a[1]) : linear[p[1]];
                            background.b[i] = blurs ? float(a[2]) : linear[p[2]];
                        }
                        for (const LinearPixel::Operation &step : backgroundOps)
                            step(background);
                    }
                    // The unpainted version only where the mask leaves some of it.
                    int f0 = sx0;
                    int f1 = sx1;
                    while (f0 < f1 && qGreen(weights[f0]) == 255)
                        ++f0;
                    while (f1 > f0 && qGreen(weights[f1 - 1]) == 255)
                        --f1;
                    if (!inFocusOps.empty() && f0 < f1) {
                        resize(inFocus, f1 - f0);
                        for (int x = f0; x < f1; ++x) {
                            const quint16 *p = under + size_t(x) * 4;
                            const size_t i = size_t(x - f0);
                            inFocus.r[i] = linear[p[0]];
                            inFocus.g[i] = linear[p[1]];
                            inFocus.b[i] = linear[p[2]];
                        }
                        for (const LinearPixel::Operation &step : inFocusOps)
                            step(inFocus);
                    }
                    for (int x = sx0; x < sx1; ++x) {
                        const quint16 *p = under + size_t(x) * 4;
                        quint16 *o = row + size_t(x) * 4;
                        const int weight = qGreen(weights[x]);
                        double sharp[3] = {double(p[0]), double(p[1]), double(p[2])};
                        if (!inFocusOps.empty() && x >= f0 && x < f1) {
                            const size_t i = size_t(x - f0);
                            sharp[0] = encoded(inFocus.r[i]);
                            sharp[1] = encoded(inFocus.g[i]);
                            sharp[2] = encoded(inFocus.b[i]);
                        }
                        o[3] = 0xFFFF;
                        if (weight == 0) {
                            for (int c = 0; c < 3; ++c)
                                o[c] = quint16(sharp[c]);
                            continue;
                        }
                        double hidden[3];
                        if (!backgroundOps.empty()) {
                            const size_t i = size_t(x - x0);
                            hidden[0] = encoded(background.r[i]);
                            hidden[1] = encoded(background.g[i]);
                            hidden[2] = encoded(background.b[i]);
                        } else if (blurs) {
                            const double *a = averages->data() + size_t(x - x0) * 3;
                            for (int c = 0; c < 3; ++c)
                                hidden[c] = encoded(a[c]);
                        } else {
                            std::copy(p, p + 3, hidden);
                        }
                        // Mixed on stored values, as the 8-bit blend mixes them.
                        for (int c = 0; c < 3; ++c)
                            o[c] = quint16(std::lround(
                                (hidden[c] * weight + sharp[c] * (255 - weight)) / 255.0));
                    }
                }
            };
        });
        out.setDotsPerMeterX(photoIn.dotsPerMeterX());
        out.setDotsPerMeterY(photoIn.dotsPerMeterY());
        out.setColorSpace(photoIn.colorSpace());
        return out;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace DeepComposition
