#pragma once

#include "detect/CascadeFiles.h"
#include "imagefiles/ImageProblem.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <memory>
#include <mutex>
#include <vector>

class ImageSource;
struct FaceCascades;
namespace cv {
class CascadeClassifier;
}

// Faces of a photo, as boxes in its upright pixels (the stored orientation applied), in a fixed
// order (top to bottom, then left to right).
struct FaceSearch
{
    std::vector<QRectF> boxes;
    QSize photoSize;      // upright: what the boxes are in
    ImageProblem problem; // set when the photo could not be decoded or a cascade read
};

// Two frontal cascades and a profile one (also on the mirrored picture), their boxes merged
// where they overlap; scales from twice a cascade's window on searched on halved copies. The
// scales of all passes are cut into one run a worker; the same picture gives the same boxes on
// any number of threads. Safe to use from several threads at once: each run takes cascades of
// its own. A cascade keeps the scratch images of the largest scale it searched for as long as it
// lives; a search takes fewer workers than threads where theirs would pass a budget (160 MB,
// about what 15 workers need for a 1600 x 1200 copy). Kept, the next search reads nothing;
// dropped, nothing stays.
class FaceDetector
{
public:
    // Searches run on a copy whose long side is at most this: faces from about 20 of its pixels
    // on are found, and the time stays a fraction of a render's.
    static constexpr int workingLongSide = 1600;

    enum class Cascades
    {
        ReadForEachSearch, // one search now and then: least memory
        KeptForTheNext,    // many pictures of one size (a batch): no cascade read again
    };

    // Null, with the reason in *error, when a cascade cannot be read. Small searches (the size
    // of a thumbnail) keep their cascades either way.
    static std::shared_ptr<FaceDetector> load(const CascadeFiles::Paths &paths, QString *error,
                                              Cascades cascades = Cascades::ReadForEachSearch);
    // With the cascades of the folder the settings name, else the installed ones.
    static std::shared_ptr<FaceDetector>
    loadConfigured(QString *error, Cascades cascades = Cascades::ReadForEachSearch);
    ~FaceDetector();

    // Boxes in `picture`'s own pixels, searched at its own size.
    FaceSearch findBoxes(const QImage &picture) const;
    // Boxes in `upright`'s pixels, searched on a copy of at most workingLongSide.
    FaceSearch find(const QImage &upright) const;
    // The photo decoded upright at most workingLongSide long (scaled while decoding where the
    // format allows), boxes mapped back to its full upright size.
    FaceSearch find(const ImageSource &source) const;

    // The size of the copy a picture of `upright` size is searched on.
    static QSize workingSize(QSize upright);
    // The memory a search of a photo of `upright` size takes at its peak, for a budget.
    static qint64 peakBytes(QSize upright, Cascades cascades);

private:
    FaceDetector(CascadeFiles::Paths paths, Cascades cascades);
    // An idle cascade of that kind, else one read anew; null when it can no longer be read.
    std::unique_ptr<cv::CascadeClassifier> take(int kind, int worker) const;
    void keep(int kind, int worker, std::unique_ptr<cv::CascadeClassifier> cascade) const;
    void dropIdle() const;
    CascadeFiles::Paths m_paths;
    Cascades m_cascades;
    mutable std::mutex m_mutex;
    std::unique_ptr<FaceCascades> m_pool; // idle cascades guarded by m_mutex; window sizes fixed
};
