#include "detect/FaceDetector.h"

#include "imagefiles/ImageSource.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tuple>

namespace {

// Each scale 10 % above the last and three neighbouring hits for a face: the settings the
// quality test holds to its recall and false-hit targets. A step of 20 % takes half the time
// but misses faces that fall between its scales.
constexpr double scaleStep = 1.1;
constexpr int neighbours = 3;
// What the cascades' own grouping uses, applied here to the hits of all scales of a pass.
constexpr double groupingEps = 0.2;
constexpr int smallestFace = 20;

// The scratch images (integral, squared and tilted sums) of every scale of every pass, alive at
// once while the workers run side by side: measured about 260 bytes a searched pixel, some
// 500 MB for a 1600 x 1200 copy.
constexpr qint64 scratchBytesPerPixel = 260;
// Searches of at most this many pixels keep their cascades either way (their scratch images at
// most some 40 MB).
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
    int smallest;
    bool mirrored;
};
// The LBP cascade is not among them: it found no face of the quality test's or the layouts'
// scene that these missed, and took longer than any of them.
constexpr Pass passes[] = {{Frontal, smallestFace, false},
                           {FrontalAlt, smallestFace, false},
                           {Profile, smallestFace, false},
                           {Profile, smallestFace, true}};

// Consecutive scales of one pass, searched by one thread: its window sizes bound which scales
// the cascade visits, so the bands of a pass together visit exactly the scales one call would.
struct Band
{
    int pass;
    int worker;
    cv::Size smallest, largest; // largest empty: up to the picture's size
};

// The window of every scale a cascade visits on `picture`, in the order it visits them, and
// the work of each (windows tried: every second place below twice the window, every place
// above).
std::vector<std::pair<cv::Size, double>> scalesOf(cv::Size window, cv::Size picture, int smallest)
{
    std::vector<std::pair<cv::Size, double>> scales;
    for (double factor = 1;; factor *= scaleStep) {
        const cv::Size size(cvRound(window.width * factor), cvRound(window.height * factor));
        if (size.width > picture.width || size.height > picture.height)
            break;
        if (size.width < smallest || size.height < smallest)
            continue;
        const double step = factor >= 2 ? 1 : 2;
        scales.emplace_back(size, picture.area() / (factor * factor * step * step));
    }
    return scales;
}

// The scales of all passes, in order, cut into one run of about equal work for each worker:
// a worker then holds one cascade of each kind its run crosses (mostly one or two), which
// bounds the scratch images alive at once.
std::vector<Band> bandsOf(const std::array<cv::Size, KindCount> &windows, cv::Size picture,
                          int workers)
{
    std::vector<std::vector<std::pair<cv::Size, double>>> scales;
    double total = 0;
    for (const Pass &pass : passes) {
        scales.push_back(scalesOf(windows[pass.kind], picture, pass.smallest));
        for (const auto &scale : scales.back())
            total += scale.second;
    }
    std::vector<Band> bands;
    double done = 0;
    for (size_t p = 0; p < scales.size(); ++p) {
        const auto &all = scales[p];
        for (size_t i = 0; i < all.size(); ++i) {
            const int worker =
                std::min(workers - 1, int((done + all[i].second / 2) / total * workers));
            done += all[i].second;
            if (!bands.empty() && bands.back().pass == int(p) && bands.back().worker == worker) {
                bands.back().largest = all[i].first;
                continue;
            }
            bands.push_back(
                {int(p), worker,
                 i == 0 ? cv::Size(passes[p].smallest, passes[p].smallest) : all[i].first,
                 all[i].first});
        }
        if (!all.empty())
            bands.back().largest = cv::Size();
    }
    return bands;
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
    cv::Mat mirrored;
    cv::flip(mat, mirrored, 1);

    // Each worker searches its run of scales with cascades of its own (a cascade is not to be
    // shared between threads); a band visits the same places however the scales were cut, and a
    // pass's hits are grouped once all its bands are in, so the boxes do not depend on the
    // number of threads.
    const int workers = std::max(1, cv::getNumThreads());
    const std::vector<Band> bands = bandsOf(m_pool->windows, mat.size(), workers);
    std::vector<std::vector<cv::Rect>> hits(bands.size());
    std::atomic<bool> failed = false;
    cv::parallel_for_(
        cv::Range(0, workers),
        [&](const cv::Range &range) {
            for (int worker = range.start; worker < range.end; ++worker) {
                std::array<std::unique_ptr<cv::CascadeClassifier>, KindCount> mine;
                for (size_t b = 0; b < bands.size(); ++b) {
                    const Band &band = bands[b];
                    const Pass &pass = passes[band.pass];
                    if (band.worker != worker || failed)
                        continue;
                    auto &cascade = mine[size_t(pass.kind)];
                    if (!cascade)
                        cascade = take(pass.kind, worker);
                    if (!cascade) {
                        failed = true;
                        break;
                    }
                    cascade->detectMultiScale(pass.mirrored ? mirrored : mat, hits[b], scaleStep, 0,
                                              0, band.smallest, band.largest);
                }
                for (int kind = 0; kind < KindCount; ++kind)
                    if (mine[size_t(kind)])
                        keep(kind, worker, std::move(mine[size_t(kind)]));
            }
        },
        double(workers));
    if (m_cascades == Cascades::ReadForEachSearch &&
        qint64(picture.width()) * picture.height() > keptSearchPixels)
        dropIdle();
    if (failed) {
        search.problem = unreadable(m_paths);
        return search;
    }

    std::vector<cv::Rect> found;
    for (int p = 0; p < int(std::size(passes)); ++p) {
        std::vector<cv::Rect> raw;
        for (size_t b = 0; b < bands.size(); ++b)
            if (bands[b].pass == p)
                raw.insert(raw.end(), hits[b].begin(), hits[b].end());
        std::sort(raw.begin(), raw.end(), boxOrder);
        cv::groupRectangles(raw, neighbours, groupingEps);
        for (cv::Rect box : raw) {
            if (passes[p].mirrored)
                box.x = mat.cols - box.x - box.width;
            found.push_back(box);
        }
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
    // The decoded copy, its grey and mirrored forms, and the scratch images.
    // Kept cascades hold their scratch between searches too, but never more than one search's.
    (void)cascades;
    return qint64(working.width()) * working.height() * (4 + 2 + scratchBytesPerPixel);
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
