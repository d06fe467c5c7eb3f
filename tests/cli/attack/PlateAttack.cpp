#include "PlateAttack.h"

#include "cli/RenderCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace PlateAttack {

namespace {

// The disc's radius the product gives a sheet of kSheetWidth at a blur amount.
double radiusFor(float blur)
{
    return double(blur) / 5.0 * kSheetWidth / 1000.0;
}

struct Layout
{
    QSize cell; // one plate's place, its margins included
    int columns = 0;
    QSize sheet;
    QFont font;
    int side = 1; // the pixelation's cell
};

int roundUp(int value, int step)
{
    return (value + step - 1) / step * step;
}

Layout layoutFor(const Case &attack, const QString &family)
{
    Layout layout;
    QFont font(family);
    // A digit of DejaVu Sans stands 0.729 of the em.
    font.setPixelSize(std::max(1, int(std::lround(attack.digitHeight / 0.729))));
    font.setHintingPreference(QFont::PreferNoHinting);
    layout.font = font;
    const QFontMetrics metrics(font);
    const QSize text(metrics.horizontalAdvance(QStringLiteral("000")), attack.digitHeight);
    // Beyond the blur's reach on every side, so no plate's pixels reach another plate's part of
    // the output; half a cell of the pixelation, so a plate spreads over several cells and its
    // background as plates do; the antialiased edge only for the fill.
    int margin = 2;
    int step = 16; // whole JPEG blocks, so each plate is coded alike wherever it stands
    if (attack.style == QLatin1String("blur")) {
        margin = int(std::ceil(radiusFor(attack.blur))) + 2;
    } else if (attack.style == QLatin1String("pixelate")) {
        layout.side = std::max(2, int(std::lround(2.0 * radiusFor(attack.blur))));
        margin = layout.side / 2 + 2;
        // Whole cells too, which then hold no other plate.
        step = std::lcm(16, layout.side);
    }
    layout.cell =
        QSize(roundUp(text.width() + 2 * margin, step), roundUp(text.height() + 2 * margin, step));
    layout.columns = std::max(1, kSheetWidth / layout.cell.width());
    const int rows = (kPlates + layout.columns - 1) / layout.columns;
    layout.sheet = QSize(kSheetWidth, rows * layout.cell.height());
    return layout;
}

QRect cellOf(const Layout &layout, int place)
{
    return QRect(QPoint(place % layout.columns * layout.cell.width(),
                        place / layout.columns * layout.cell.height()),
                 layout.cell);
}

// The plates, plate order[i] in place i, dark on light as plates are.
QImage drawSheet(const Layout &layout, const std::vector<int> &order)
{
    QImage sheet(layout.sheet, QImage::Format_RGB32);
    sheet.fill(qRgb(235, 235, 230));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(layout.font);
    painter.setPen(QColor(20, 20, 25));
    for (int place = 0; place < kPlates; ++place)
        painter.drawText(cellOf(layout, place), Qt::AlignCenter,
                         QStringLiteral("%1").arg(order[size_t(place)], 3, 10, QLatin1Char('0')));
    painter.end();
    return sheet;
}

// Each plate's cell of the exported sheet as grey levels averaged over `step` x `step` blocks,
// less its mean, to unit length (zero when it is one level throughout).
std::vector<std::vector<float>> cellVectors(const QImage &sheet, const Layout &layout,
                                            const std::vector<int> &order, int step)
{
    std::vector<std::vector<float>> vectors(static_cast<size_t>(kPlates));
    const int w = layout.cell.width() / step;
    const int h = layout.cell.height() / step;
    for (int place = 0; place < kPlates; ++place) {
        const QRect cell = cellOf(layout, place);
        std::vector<float> v(size_t(w) * size_t(h), 0.0f);
        for (int y = 0; y < h * step; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(sheet.constScanLine(cell.y() + y));
            for (int x = 0; x < w * step; ++x)
                v[size_t(y / step) * size_t(w) + size_t(x / step)] +=
                    float(qGray(line[cell.x() + x]));
        }
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
        double norm = 0;
        for (float &value : v) {
            value = float(value - mean);
            norm += double(value) * value;
        }
        norm = std::sqrt(norm);
        for (float &value : v)
            value = norm > 1e-6 ? float(value / norm) : 0.0f;
        vectors[size_t(order[size_t(place)])] = std::move(v);
    }
    return vectors;
}

// The sheet and the mask that paints all of it, written once; true when both are.
bool writeSheet(const QImage &sheet, const QString &folder, const QString &name)
{
    QImage painted(QSize(64, 64), QImage::Format_RGB32);
    painted.fill(Qt::white);
    // Quality 100: PNG's fastest compression.
    return sheet.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG", 100) &&
           painted.save(QDir(folder).filePath(QStringLiteral("painted.png")));
}

QImage exported(const QString &folder, const QString &name, const Case &attack, QString &error)
{
    const QString input = QDir(folder).filePath(name + QStringLiteral(".png"));
    const QString mask = QDir(folder).filePath(QStringLiteral("painted.png"));
    const QString output = QDir(folder).filePath(name + QStringLiteral(".jpg"));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code =
        runRenderCommand({input, output, QStringLiteral("--mask"), mask, QStringLiteral("--style"),
                          attack.style, QStringLiteral("--blur"),
                          QString::number(double(attack.blur)), QStringLiteral("--overwrite")},
                         outStream, errStream);
    if (code != 0) {
        error = QStringLiteral("render failed (%1): %2").arg(code).arg(err);
        return {};
    }
    return QImageReader(output).read().convertToFormat(QImage::Format_RGB32);
}

// Plates whose own candidate correlates best (a tie among k best counts 1/k).
double identifiedPlates(const std::vector<std::vector<float>> &seen,
                        const std::vector<std::vector<float>> &known)
{
    double identified = 0;
    for (int plate = 0; plate < kPlates; ++plate) {
        const std::vector<float> &v = seen[size_t(plate)];
        std::vector<double> scores(static_cast<size_t>(kPlates));
        for (int c = 0; c < kPlates; ++c) {
            const std::vector<float> &k = known[size_t(c)];
            // Eight sums at once, which the compiler may keep in one vector register.
            float sums[8] = {};
            size_t i = 0;
            for (; i + 8 <= v.size(); i += 8)
                for (size_t j = 0; j < 8; ++j)
                    sums[j] += v[i + j] * k[i + j];
            for (; i < v.size(); ++i)
                sums[0] += v[i] * k[i];
            scores[size_t(c)] = std::accumulate(std::begin(sums), std::end(sums), 0.0);
        }
        const double best = *std::max_element(scores.begin(), scores.end());
        if (scores[size_t(plate)] < best - 1e-6)
            continue;
        const auto tied =
            std::count_if(scores.begin(), scores.end(), [&](double s) { return s >= best - 1e-6; });
        identified += 1.0 / double(tied);
    }
    return identified;
}

} // namespace

QString fontFile()
{
    const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return QFile::exists(path) ? path : QString();
}

Outcome run(const Case &attack, const QString &folder)
{
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    const int id = QFontDatabase::addApplicationFont(fontFile());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        outcome.error = QStringLiteral("DejaVu Sans is not installed (fonts-dejavu-core)");
        return outcome;
    }
    const Layout layout = layoutFor(attack, families.first());
    std::vector<int> published(static_cast<size_t>(kPlates));
    std::iota(published.begin(), published.end(), 0);
    // The attacker's own rendering: the same plates in another order (any order serves).
    std::vector<int> candidates = published;
    for (size_t i = 0; i < candidates.size(); ++i)
        std::swap(candidates[i], candidates[(i * 7919 + 17) % candidates.size()]);
    // Blocks of a few pixels keep about a thousand values a cell, and what is blurred loses
    // nothing by it; the pixelation's cells are its blocks.
    const double pixels = double(layout.cell.width()) * layout.cell.height();
    const int step =
        layout.side > 1 ? layout.side : std::max(1, int(std::ceil(std::sqrt(pixels / 1024.0))));
    // A style that draws noise gives each export its own: several on either side make enough
    // trials that chance is told from twice chance.
    const int exports = attack.style == QLatin1String("pixelate") ? 4 : 1;
    using Vectors = std::vector<std::vector<float>>;
    std::vector<Vectors> seen;
    std::vector<Vectors> known;
    if (!writeSheet(drawSheet(layout, published), folder, QStringLiteral("published")) ||
        !writeSheet(drawSheet(layout, candidates), folder, QStringLiteral("candidates"))) {
        outcome.error = QStringLiteral("cannot write the sheets into %1").arg(folder);
        return outcome;
    }
    for (int e = 0; e < exports; ++e) {
        const QImage victim = exported(folder, QStringLiteral("published"), attack, outcome.error);
        const QImage attacker =
            exported(folder, QStringLiteral("candidates"), attack, outcome.error);
        if (victim.isNull() || attacker.isNull())
            return outcome;
        seen.push_back(cellVectors(victim, layout, published, step));
        known.push_back(cellVectors(attacker, layout, candidates, step));
    }
    double identified = 0;
    for (const Vectors &shown : seen)
        for (const Vectors &candidate : known)
            identified += identifiedPlates(shown, candidate);
    outcome.rate = identified / (double(kPlates) * exports * exports);
    outcome.trials = kPlates * exports * exports;
    outcome.seconds = timer.elapsed() / 1000.0;
    return outcome;
}

} // namespace PlateAttack
