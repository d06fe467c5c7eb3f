#include "effects/DeepComposition.h"

#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/LinearLight.h"
#include "effects/ParallelWork.h"
#include "effects/Utils.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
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

quint16 encoded(double linear)
{
    return quint16(std::lround(
        std::clamp(LinearLight::toEncoded(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0) * 65535.0));
}

// One worker: the prefix sums along rows (edges repeated by `reach` columns) of the rows a band
// of output rows reads, kept in a ring as the band goes down.
class BandBlur
{
public:
    BandBlur(const QImage &photo, const DiscBlur::Disc &disc)
        : m_photo(photo), m_disc(disc), m_width(photo.width()), m_height(photo.height()),
          m_rows(size_t(2 * disc.reach + 1)), m_tags(m_rows.size(), -1),
          m_extended(size_t(m_width + 2 * disc.reach))
    {
        for (std::vector<double> &row : m_rows)
            row.resize((m_extended + 1) * 3);
    }

    // The linear average of the disc around (x, y), channel by channel.
    void average(int x, int y, double *out)
    {
        const int reach = m_disc.reach;
        double sum[3] = {0, 0, 0};
        for (int dy = -reach; dy <= reach; ++dy) {
            const std::vector<double> &p = prefixRow(y + dy);
            const int w = m_disc.halfWidth[size_t(std::abs(dy))];
            const size_t last = size_t(x + w + reach + 1) * 3;
            const size_t first = size_t(x - w + reach) * 3;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[last + size_t(c)] - p[first + size_t(c)];
        }
        for (int c = 0; c < 3; ++c)
            out[c] = sum[c] / double(m_disc.count);
    }

private:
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
        p[0] = p[1] = p[2] = 0;
        for (size_t i = 0; i < m_extended; ++i) {
            const int x = std::clamp(int(i) - m_disc.reach, 0, m_width - 1);
            const quint16 *pixel = pixels + size_t(x) * 4;
            for (size_t c = 0; c < 3; ++c)
                p[(i + 1) * 3 + c] = p[i * 3 + c] + double(linear[pixel[c]]);
        }
        return p;
    }

    const QImage &m_photo;
    const DiscBlur::Disc &m_disc;
    int m_width;
    int m_height;
    std::vector<std::vector<double>> m_rows;
    std::vector<int> m_tags;
    size_t m_extended;
};

} // namespace

bool takes(QImage::Format format, const std::shared_ptr<const CoreFilterObject> &settings)
{
    const bool deep = format == QImage::Format_RGBX64 || format == QImage::Format_Grayscale16;
    return deep && Composition::worksInBands(settings) && !Composition::backgroundSteps(settings) &&
           !Composition::inFocusSteps(settings);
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
        const float radius =
            Utils::backgroundBlurRadius(settings ? floatValue(settings->blurAmount()) : 0.0f,
                                        photoIn.deviceIndependentSize().width());
        const bool blurs = radius >= 1.0f;
        const DiscBlur::Disc disc = DiscBlur::discForRadius(blurs ? radius : 0.0f);
        const double scratch =
            double(2 * disc.reach + 1) * double(photo.width() + 2 * disc.reach + 1) * 24.0;
        const int workers = std::max(
            1, std::min(ParallelWork::workerCount(maxThreads), int(kScratchBytes / scratch)));
        // Bands tall enough that a band's first 2 * reach prefix rows stay a small part.
        const int bandHeight = std::max(32, 8 * disc.reach);
        const int bands = (photo.height() + bandHeight - 1) / bandHeight;
        ParallelWork::run(bands, workers, [&]() -> std::function<void(int)> {
            auto blur = std::make_shared<BandBlur>(photo, disc);
            return [&, blur](int band) {
                const int y1 = std::min(photo.height(), (band + 1) * bandHeight);
                for (int y = band * bandHeight; y < y1; ++y) {
                    const auto *under = reinterpret_cast<const quint16 *>(photo.constScanLine(y));
                    const auto *weights = reinterpret_cast<const QRgb *>(softened.constScanLine(y));
                    auto *row = reinterpret_cast<quint16 *>(out.scanLine(y));
                    for (int x = 0; x < photo.width(); ++x) {
                        const quint16 *p = under + size_t(x) * 4;
                        quint16 *o = row + size_t(x) * 4;
                        const int weight = qGreen(weights[x]);
                        o[3] = 0xFFFF;
                        if (weight == 0) {
                            std::copy(p, p + 3, o);
                            continue;
                        }
                        double background[3] = {0, 0, 0};
                        if (blurs) {
                            blur->average(x, y, background);
                            for (double &v : background)
                                v = encoded(v);
                        } else {
                            std::copy(p, p + 3, background);
                        }
                        // Mixed on stored values, as the 8-bit blend mixes them.
                        for (int c = 0; c < 3; ++c)
                            o[c] = quint16(std::lround(
                                (background[c] * weight + double(p[c]) * (255 - weight)) / 255.0));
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
