#include "detect/FaceDetector.h"

#include "imagefiles/ImageSource.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <numeric>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tuple>

namespace {

// Each scale 10 % above the last and three neighbouring hits for a face: the settings the
// quality test holds to its recall and false-hit targets. A step of 20 % misses faces that fall
// between its scales.
constexpr double scaleStep = 1.1;
constexpr int neighbours = 3;
// What the cascades' own grouping uses, applied here to the hits of all scales of a pass.
constexpr double groupingEps = 0.2;
constexpr int smallestFace = 20;
// The cascades try every place from twice their window on, where every second one would do:
// scales from twice the window on are searched on a copy half as large instead (and so on
// down), each place a tenth to a twentieth of the window from the next. Half the time. A hit
// there stands for places the full-size search would have tried around it and counts twice
// among the neighbours (four times let single hits through as faces: false hits).
constexpr double octave = 2.0;
constexpr int halvedHitWeight = 2;

// The scratch images (integral and squared sums, the scaled picture) a cascade keeps for the
// largest scales it searched, 9 bytes a pixel of them (13 for a cascade of tilted features,
// which the installed ones are not). A search takes fewer workers than threads where their
// cascades together would hold more than the budget: the largest scale of a 1600 x 1200 copy
// needs 17 MB, and 15 workers some 165 MB.
constexpr qint64 scratchBytesPerCell = 2 * 4 + 1;
constexpr qint64 scratchBudget = qint64(160) << 20;
// Searches of at most this many pixels keep their cascades either way (their scratch images a
// few MB).
constexpr qint64 keptSearchPixels = 400 * 400;

enum Kind
{
    Frontal,
    FrontalAlt,
    Profile,
    KindCount
};

const QString &pathOf(const CascadeFiles::Paths &paths, int kind)
{
    const QString *const all[] = {&paths.frontal, &paths.frontalAlt, &paths.profile};
    return *all[kind];
}

std::unique_ptr<cv::CascadeClassifier> readCascade(const QString &path)
{
    auto cascade = std::make_unique<cv::CascadeClassifier>();
    try {
        if (cascade->load(path.toStdString()) && !cascade->empty())
            return cascade;
    } catch (const cv::Exception &) {
    }
    return nullptr;
}

struct Pass
{
    int kind;
    bool mirrored;
    int firstLevel; // 1: from the half copy on
    double cost;    // of a window, against the first frontal cascade's
};
// The LBP cascade is not among them: it found no face of the quality test's or the layouts'
// scene that these missed, and took longer than any of them. The second frontal cascade adds
// faces from 40 px on (two in a hundred at 192 px) but hardly any below (one in a hundred at
// 32 px) for three quarters of its time, so it starts on the half copy.
constexpr Pass passes[] = {{Frontal, false, 0, 1.0},
                           {FrontalAlt, false, 1, 1.1},
                           {Profile, false, 0, 1.4},
                           {Profile, true, 0, 1.4}};

// The picture and each half of it, as long as a window fits; mirrored too.
struct Level
{
    cv::Mat picture, mirrored;
    double sx, sy; // picture pixels a pixel of this level (halving an odd size takes off more)
};

std::vector<Level> levelsOf(const cv::Mat &picture, int smallestWindow)
{
    std::vector<Level> levels;
    cv::Mat at = picture;
    while (at.cols >= smallestWindow && at.rows >= smallestWindow) {
        Level level{at, {}, double(picture.cols) / at.cols, double(picture.rows) / at.rows};
        cv::flip(at, level.mirrored, 1);
        levels.push_back(std::move(level));
        cv::Mat half;
        cv::resize(at, half, cv::Size(at.cols / 2, at.rows / 2), 0, 0, cv::INTER_AREA);
        at = half;
    }
    return levels;
}

// Scales of one pass on one level searched in one call: one scale where its scratch is large,
// all of the level's where they are small together (a call costs about as much as 20,000
// windows, which the small levels would otherwise spend mostly on calls).
struct Scale
{
    int pass;
    int level;
    cv::Size smallest, largest; // windows, in the level's pixels
    cv::Size scratch;           // the scratch images' width and height the cascade lays out
    double cost;                // windows tried, and the call
};

constexpr double costOfACall = 20000;
constexpr qint64 sharedScratchBytes = qint64(4) << 20;

qint64 bytesOf(cv::Size scratch)
{
    return qint64(scratch.width) * scratch.height * scratchBytesPerCell;
}

cv::Size largerOf(cv::Size a, cv::Size b)
{
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

// The scratch a cascade lays out for the scaled sizes of one call: the first one's width (and
// some), the scales side by side in rows as they fit.
cv::Size scratchOf(const std::vector<cv::Size> &scaled)
{
    const int width = (scaled.front().width + 31 + 31) / 32 * 32;
    int x = 0, y = 0, row = scaled.front().height + 1;
    for (const cv::Size &size : scaled) {
        if (x + size.width + 1 > width) {
            y += row;
            x = 0;
            row = size.height + 1;
        }
        x += size.width + 1;
    }
    return {width, y + row};
}

// The scales each pass visits, in order: on each level, as its own search computes them.
std::vector<Scale> scalesOf(const std::vector<Level> &levels,
                            const std::array<cv::Size, KindCount> &windows)
{
    std::vector<Scale> scales;
    for (int p = 0; p < int(std::size(passes)); ++p) {
        const cv::Size window = windows[size_t(passes[p].kind)];
        for (int l = passes[p].firstLevel; l < int(levels.size()); ++l) {
            const cv::Size picture = levels[size_t(l)].picture.size();
            if (window.width > picture.width || window.height > picture.height)
                break;
            const bool last = size_t(l + 1) == levels.size() ||
                              window.width > levels[size_t(l + 1)].picture.cols ||
                              window.height > levels[size_t(l + 1)].picture.rows;
            std::vector<Scale> level;
            std::vector<cv::Size> scaled;
            for (double factor = 1;; factor *= scaleStep) {
                const cv::Size size(cvRound(window.width * factor),
                                    cvRound(window.height * factor));
                if (size.width > picture.width || size.height > picture.height ||
                    (!last && factor >= octave))
                    break;
                if (l == 0 && (size.width < smallestFace || size.height < smallestFace))
                    continue;
                const float sc = float(factor);
                scaled.emplace_back(cvRound(picture.width / sc), cvRound(picture.height / sc));
                const double step = factor >= 2 ? 1 : 2;
                level.push_back(
                    {p, l, size, size, scratchOf({scaled.back()}),
                     double(scaled.back().area()) / (step * step) * passes[p].cost + costOfACall});
            }
            if (level.empty())
                continue;
            const cv::Size together = scratchOf(scaled);
            if (bytesOf(together) <= sharedScratchBytes) {
                double cost = 0;
                for (const Scale &scale : level)
                    cost += scale.cost - costOfACall;
                level = {{p, l, level.front().smallest, level.back().largest, together,
                          cost + costOfACall}};
            }
            scales.insert(scales.end(), level.begin(), level.end());
        }
    }
    return scales;
}

// The scales cut into one run of about equal cost for each worker, in order: a worker then
// holds a cascade of each kind its run crosses (mostly one or two).
std::vector<int> workersOf(const std::vector<Scale> &scales, int workers)
{
    double total = 0;
    for (const Scale &scale : scales)
        total += scale.cost;
    std::vector<int> worker;
    double done = 0;
    for (const Scale &scale : scales) {
        worker.push_back(std::min(workers - 1, int((done + scale.cost / 2) / total * workers)));
        done += scale.cost;
    }
    return worker;
}

// The scratch all workers' cascades hold at the end, each cascade that of the largest of its
// scales in either direction.
qint64 heldScratch(const std::vector<Scale> &scales, const std::vector<int> &worker, int workers)
{
    std::vector<std::array<cv::Size, KindCount>> held(static_cast<size_t>(workers));
    for (size_t i = 0; i < scales.size(); ++i) {
        cv::Size &at = held[size_t(worker[i])][size_t(passes[scales[i].pass].kind)];
        at = largerOf(at, scales[i].scratch);
    }
    qint64 bytes = 0;
    for (const auto &ofWorker : held)
        for (const cv::Size &size : ofWorker)
            bytes += bytesOf(size);
    return bytes;
}

bool sameFace(const cv::Rect &a, const cv::Rect &b)
{
    const double shared = (a & b).area();
    const double smaller = std::min(a.area(), b.area());
    const double joined = a.area() + b.area() - shared;
    return shared >= 0.25 * joined || shared >= 0.6 * smaller;
}

const auto boxOrder = [](const cv::Rect &a, const cv::Rect &b) {
    return std::tuple(a.y, a.x, a.height, a.width) < std::tuple(b.y, b.x, b.height, b.width);
};

// Boxes of one face (linked by overlap, as far as the links reach) become the box around them
// all: a face is better covered by a little more than by the smallest guess. The input is sorted
// first, so that the order the cascades' threads produced nothing changes.
std::vector<QRect> merged(std::vector<cv::Rect> boxes)
{
    std::sort(boxes.begin(), boxes.end(), boxOrder);
    std::vector<size_t> parent(boxes.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    const auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (sameFace(boxes[i], boxes[j]))
                parent[std::max(root(i), root(j))] = std::min(root(i), root(j));
    std::vector<cv::Rect> joined(boxes.size());
    std::vector<bool> used(boxes.size(), false);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const size_t r = root(i);
        joined[r] = used[r] ? (joined[r] | boxes[i]) : boxes[i];
        used[r] = true;
    }
    std::vector<QRect> faces;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (used[i])
            faces.emplace_back(joined[i].x, joined[i].y, joined[i].width, joined[i].height);
    std::sort(faces.begin(), faces.end(), [](const QRect &a, const QRect &b) {
        return std::tuple(a.y(), a.x(), a.height(), a.width()) <
               std::tuple(b.y(), b.x(), b.height(), b.width());
    });
    return faces;
}

ImageProblem unreadable(const CascadeFiles::Paths &paths)
{
    return ImageProblem::make(ImageProblem::Kind::ReadFailed,
                              QStringLiteral("the face cascades can no longer be read from %1")
                                  .arg(QFileInfo(paths.frontal).absolutePath()));
}

FaceSearch scaledBack(FaceSearch search, QSize upright)
{
    const double sx = double(upright.width()) / search.photoSize.width();
    const double sy = double(upright.height()) / search.photoSize.height();
    for (QRectF &box : search.boxes)
        box = QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy);
    search.photoSize = upright;
    return search;
}

} // namespace

struct FaceCascades
{
    // With the worker that used it last: its scratch images fit that worker's run of scales
    // again, where another's would grow them to the larger of both.
    std::array<std::vector<std::pair<int, std::unique_ptr<cv::CascadeClassifier>>>, KindCount> idle;
    std::array<cv::Size, KindCount> windows;
};

FaceDetector::FaceDetector(CascadeFiles::Paths paths, Cascades cascades)
    : m_paths(std::move(paths)), m_cascades(cascades), m_pool(std::make_unique<FaceCascades>())
{
}

FaceDetector::~FaceDetector() = default;

std::shared_ptr<FaceDetector> FaceDetector::load(const CascadeFiles::Paths &paths, QString *error,
                                                 Cascades cascades)
{
    std::shared_ptr<FaceDetector> detector(new FaceDetector(paths, cascades));
    for (int kind = 0; kind < KindCount; ++kind) {
        std::unique_ptr<cv::CascadeClassifier> cascade = readCascade(pathOf(paths, kind));
        if (!cascade) {
            *error = QStringLiteral("cannot read the face cascade %1").arg(pathOf(paths, kind));
            return nullptr;
        }
        detector->m_pool->windows[kind] = cascade->getOriginalWindowSize();
        detector->m_pool->idle[kind].emplace_back(0, std::move(cascade));
    }
    return detector;
}

std::shared_ptr<FaceDetector> FaceDetector::loadConfigured(QString *error, Cascades cascades)
{
    const std::optional<CascadeFiles::Paths> paths =
        CascadeFiles::locate(CascadeFiles::configuredFolder(), error);
    return paths ? load(*paths, error, cascades) : nullptr;
}

FaceSearch FaceDetector::findBoxes(const QImage &picture) const
{
    FaceSearch search;
    search.photoSize = picture.size();
    if (picture.isNull())
        return search;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                      size_t(grey.bytesPerLine()));
    int smallestWindow = std::numeric_limits<int>::max();
    for (const cv::Size &window : m_pool->windows)
        smallestWindow = std::min({smallestWindow, window.width, window.height});
    const std::vector<Level> levels = levelsOf(mat, smallestWindow);
    const std::vector<Scale> scales = scalesOf(levels, m_pool->windows);

    // As many workers as there are threads, fewer where their cascades' scratch would not fit
    // the budget.
    int workers = std::max(1, cv::getNumThreads());
    std::vector<int> worker = workersOf(scales, workers);
    while (workers > 1 && heldScratch(scales, worker, workers) > scratchBudget)
        worker = workersOf(scales, --workers);

    // Each worker searches its run of scales with cascades of its own (a cascade is not to be
    // shared between threads); a scale visits the same places whoever searches it, and a
    // pass's hits are grouped once all its scales are in, so the boxes do not depend on the
    // number of threads.
    std::vector<std::vector<cv::Rect>> hits(scales.size());
    std::atomic<bool> failed = false;
    cv::parallel_for_(
        cv::Range(0, workers),
        [&](const cv::Range &range) {
            for (int w = range.start; w < range.end; ++w) {
                std::array<std::unique_ptr<cv::CascadeClassifier>, KindCount> mine;
                for (size_t i = 0; i < scales.size(); ++i) {
                    const Scale &scale = scales[i];
                    const Pass &pass = passes[scale.pass];
                    if (worker[i] != w || failed)
                        continue;
                    auto &cascade = mine[size_t(pass.kind)];
                    if (!cascade)
                        cascade = take(pass.kind, w);
                    if (!cascade) {
                        failed = true;
                        break;
                    }
                    const Level &level = levels[size_t(scale.level)];
                    cascade->detectMultiScale(pass.mirrored ? level.mirrored : level.picture,
                                              hits[i], scaleStep, 0, 0, scale.smallest,
                                              scale.largest);
                }
                for (int kind = 0; kind < KindCount; ++kind)
                    if (mine[size_t(kind)])
                        keep(kind, w, std::move(mine[size_t(kind)]));
            }
        },
        double(workers));
    if (m_cascades == Cascades::ReadForEachSearch &&
        qint64(picture.width()) * picture.height() > keptSearchPixels) {
        dropIdle();
    }
    if (failed) {
        search.problem = unreadable(m_paths);
        return search;
    }

    std::vector<cv::Rect> found;
    for (int p = 0; p < int(std::size(passes)); ++p) {
        std::vector<cv::Rect> raw;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (scales[i].pass != p)
                continue;
            const Level &level = levels[size_t(scales[i].level)];
            for (cv::Rect box : hits[i]) {
                if (passes[p].mirrored)
                    box.x = level.picture.cols - box.x - box.width;
                const cv::Rect at(cvRound(box.x * level.sx), cvRound(box.y * level.sy),
                                  cvRound(box.width * level.sx), cvRound(box.height * level.sy));
                raw.insert(raw.end(), scales[i].level == 0 ? 1 : halvedHitWeight, at);
            }
        }
        std::sort(raw.begin(), raw.end(), boxOrder);
        cv::groupRectangles(raw, neighbours, groupingEps);
        found.insert(found.end(), raw.begin(), raw.end());
    }
    for (const QRect &box : merged(std::move(found)))
        search.boxes.emplace_back(box);
    return search;
}

std::unique_ptr<cv::CascadeClassifier> FaceDetector::take(int kind, int worker) const
{
    {
        std::lock_guard lock(m_mutex);
        auto &idle = m_pool->idle[size_t(kind)];
        if (!idle.empty()) {
            auto own = std::find_if(idle.begin(), idle.end(),
                                    [&](const auto &entry) { return entry.first == worker; });
            if (own == idle.end())
                own = idle.end() - 1;
            std::unique_ptr<cv::CascadeClassifier> cascade = std::move(own->second);
            idle.erase(own);
            return cascade;
        }
    }
    return readCascade(pathOf(m_paths, kind));
}

void FaceDetector::keep(int kind, int worker, std::unique_ptr<cv::CascadeClassifier> cascade) const
{
    std::lock_guard lock(m_mutex);
    m_pool->idle[size_t(kind)].emplace_back(worker, std::move(cascade));
}

void FaceDetector::dropIdle() const
{
    std::lock_guard lock(m_mutex);
    for (auto &idle : m_pool->idle)
        idle.clear();
}

QSize FaceDetector::workingSize(QSize upright)
{
    if (upright.isEmpty() || std::max(upright.width(), upright.height()) <= workingLongSide)
        return upright;
    return upright.scaled(workingLongSide, workingLongSide, Qt::KeepAspectRatio)
        .expandedTo(QSize(1, 1));
}

qint64 FaceDetector::peakBytes(QSize upright, Cascades cascades)
{
    const QSize working = workingSize(upright);
    const qint64 pixels = qint64(working.width()) * working.height();
    // The decoding (up to twice the copy's width and height before it is scaled), the copy, its
    // grey form, the halves of both the grey and mirrored forms; the cascades' scratch within
    // its budget (for a small picture, the scratch of all scales: some 55 bytes a pixel a pass,
    // four passes). Kept cascades hold that scratch between searches too, never more. Measured
    // for a 12 MP JPEG on 15 cores: 152-177 MB at the peak, against 206 MB here.
    (void)cascades;
    return pixels * (16 + 4 + 1 + 3) + std::min(scratchBudget, pixels * 4 * 55);
}

FaceSearch FaceDetector::find(const QImage &upright) const
{
    const QSize working = workingSize(upright.size());
    const QImage copy = working == upright.size() ? upright
                                                  : upright.scaled(working, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation);
    return scaledBack(findBoxes(copy), upright.size());
}

FaceSearch FaceDetector::find(const ImageSource &source) const
{
    const QSize upright = source.uprightSize();
    const QSize working = workingSize(upright);
    ImageSource::Decoded decoded = source.decodeScaled(working);
    if (decoded.image.isNull()) {
        FaceSearch search;
        search.photoSize = upright;
        search.problem = decoded.problem;
        return search;
    }
    // A reader that could not scale while decoding hands the full picture.
    if (decoded.image.size() != working)
        decoded.image =
            decoded.image.scaled(working, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaledBack(findBoxes(decoded.image), upright);
}
