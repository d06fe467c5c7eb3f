#include "detect/FaceDetector.h"

#include "imagefiles/ImageSource.h"

#include <QFileInfo>
#include <algorithm>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tuple>

struct FaceCascades
{
    cv::CascadeClassifier frontal, frontalAlt, frontalLbp, profile;
};

namespace {

// Each scale 10 % above the last and three neighbouring hits for a face: the settings the
// quality test holds to its recall and false-hit targets. A step of 20 % takes half the time
// but misses faces that fall between its scales.
constexpr double scaleStep = 1.1;
constexpr int neighbours = 3;
constexpr int smallestFace = 20;
// The LBP cascade misses small faces and adds nothing there but false hits.
constexpr int smallestLbpFace = 48;

// A cascade's scratch images of every scale, per searched pixel: integral, squared and tilted
// sums (measured: about 120 MB for a 1600 x 1200 copy, 420 MB for the four cascades).
constexpr qint64 scratchBytesPerPixel = 64;
constexpr qint64 keptScratchBytesPerPixel = 220;
// Searches of at most this many pixels use cascades kept from one search to the next (their
// scratch images at most some 40 MB a set); the larger ones read theirs anew.
constexpr qint64 keptSearchPixels = 400 * 400;

bool loadInto(cv::CascadeClassifier &cascade, const QString &path)
{
    try {
        return cascade.load(path.toStdString()) && !cascade.empty();
    } catch (const cv::Exception &) {
        return false;
    }
}

std::unique_ptr<FaceCascades> readCascades(const CascadeFiles::Paths &paths, QString *failed)
{
    auto cascades = std::make_unique<FaceCascades>();
    const std::pair<cv::CascadeClassifier *, const QString *> parts[] = {
        {&cascades->frontal, &paths.frontal},
        {&cascades->frontalAlt, &paths.frontalAlt},
        {&cascades->frontalLbp, &paths.frontalLbp},
        {&cascades->profile, &paths.profile}};
    for (const auto &[cascade, path] : parts) {
        if (!loadInto(*cascade, *path)) {
            *failed = *path;
            return nullptr;
        }
    }
    return cascades;
}

void detectInto(cv::CascadeClassifier &cascade, const cv::Mat &grey, int smallest,
                std::vector<cv::Rect> &found, bool mirrored = false)
{
    std::vector<cv::Rect> boxes;
    cascade.detectMultiScale(grey, boxes, scaleStep, neighbours, 0, cv::Size(smallest, smallest));
    for (cv::Rect box : boxes) {
        if (mirrored)
            box.x = grey.cols - box.x - box.width;
        found.push_back(box);
    }
}

bool sameFace(const cv::Rect &a, const cv::Rect &b)
{
    const double shared = (a & b).area();
    const double smaller = std::min(a.area(), b.area());
    const double joined = a.area() + b.area() - shared;
    return shared >= 0.25 * joined || shared >= 0.6 * smaller;
}

// Boxes of one face (linked by overlap, as far as the links reach) become the box around them
// all: a face is better covered by a little more than by the smallest guess. The input is sorted
// first, so that the order the cascades' threads produced nothing changes.
std::vector<QRect> merged(std::vector<cv::Rect> boxes)
{
    const auto key = [](const cv::Rect &r) { return std::tuple(r.y, r.x, r.height, r.width); };
    std::sort(boxes.begin(), boxes.end(),
              [&](const cv::Rect &a, const cv::Rect &b) { return key(a) < key(b); });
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

FaceDetector::FaceDetector(CascadeFiles::Paths paths, Cascades cascades)
    : m_paths(std::move(paths)), m_cascades(cascades)
{
}

FaceDetector::~FaceDetector() = default;

std::shared_ptr<FaceDetector> FaceDetector::load(const CascadeFiles::Paths &paths, QString *error,
                                                 Cascades cascades)
{
    QString failed;
    std::unique_ptr<FaceCascades> first = readCascades(paths, &failed);
    if (!first) {
        *error = QStringLiteral("cannot read the face cascade %1").arg(failed);
        return nullptr;
    }
    std::shared_ptr<FaceDetector> detector(new FaceDetector(paths, cascades));
    detector->m_idle.push_back(std::move(first));
    return detector;
}

std::shared_ptr<FaceDetector> FaceDetector::loadConfigured(QString *error, Cascades cascades)
{
    const std::optional<CascadeFiles::Paths> paths =
        CascadeFiles::locate(CascadeFiles::configuredFolder(), error);
    return paths ? load(*paths, error, cascades) : nullptr;
}

std::unique_ptr<FaceCascades> FaceDetector::take() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<FaceCascades> cascades = std::move(m_idle.back());
            m_idle.pop_back();
            return cascades;
        }
    }
    QString failed;
    return readCascades(m_paths, &failed);
}

void FaceDetector::keep(std::unique_ptr<FaceCascades> cascades) const
{
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(cascades));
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

    // One pass after the other: side by side they took a fifth less time but held five
    // cascades' scratch images at once. A search that keeps nothing reads each cascade for its
    // pass alone, so that only one holds its scratch images at a time.
    const bool keeps = m_cascades == Cascades::KeptForTheNext ||
                       qint64(picture.width()) * picture.height() <= keptSearchPixels;
    std::unique_ptr<FaceCascades> cascades = keeps ? take() : nullptr;
    if (keeps && !cascades) {
        search.problem = unreadable(m_paths);
        return search;
    }
    std::vector<cv::Rect> found;
    const auto pass = [&](cv::CascadeClassifier FaceCascades::*member, const QString &path,
                          int smallest, bool mirror) {
        if (cascades) {
            detectInto(cascades.get()->*member, mirror ? mirrored : mat, smallest, found, mirror);
            return true;
        }
        cv::CascadeClassifier alone;
        if (!loadInto(alone, path))
            return false;
        detectInto(alone, mirror ? mirrored : mat, smallest, found, mirror);
        return true;
    };
    const bool read = pass(&FaceCascades::frontal, m_paths.frontal, smallestFace, false) &&
                      pass(&FaceCascades::frontalAlt, m_paths.frontalAlt, smallestFace, false) &&
                      pass(&FaceCascades::frontalLbp, m_paths.frontalLbp, smallestLbpFace, false) &&
                      pass(&FaceCascades::profile, m_paths.profile, smallestFace, false) &&
                      pass(&FaceCascades::profile, m_paths.profile, smallestFace, true);
    if (cascades)
        keep(std::move(cascades));
    if (!read) {
        search.problem = unreadable(m_paths);
        return search;
    }
    for (const QRect &box : merged(std::move(found)))
        search.boxes.emplace_back(box);
    return search;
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
    const qint64 scratch =
        cascades == Cascades::KeptForTheNext ? keptScratchBytesPerPixel : scratchBytesPerPixel;
    return qint64(working.width()) * working.height() * (4 + 2 + scratch);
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
