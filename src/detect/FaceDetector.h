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
struct CascadeSet;

// Faces of a photo, as boxes in its upright pixels (the stored orientation applied), in a fixed
// order (top to bottom, then left to right).
struct FaceSearch
{
    std::vector<QRectF> boxes;
    QSize photoSize;      // upright: what the boxes are in
    ImageProblem problem; // set when the photo could not be decoded or a cascade read
};

// Frontal and profile cascades (the profile one also on the mirrored picture) and an LBP one for
// the large faces, their boxes merged where they overlap. The same picture gives the same boxes
// on any number of threads. Safe to use from several threads at once: each search takes a set
// of cascades of its own (they hold scratch state), made from the files when none is free.
class FaceDetector
{
public:
    // Searches run on a copy whose long side is at most this: faces from about 20 of its pixels
    // on are found, and the time stays a fraction of a render's.
    static constexpr int workingLongSide = 1600;

    // Null, with the reason in *error, when a cascade cannot be read.
    static std::shared_ptr<FaceDetector> load(const CascadeFiles::Paths &paths, QString *error);
    // With the cascades of the folder the settings name, else the installed ones.
    static std::shared_ptr<FaceDetector> loadConfigured(QString *error);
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

private:
    explicit FaceDetector(CascadeFiles::Paths paths);
    std::unique_ptr<CascadeSet> take() const;
    void giveBack(std::unique_ptr<CascadeSet> set) const;

    CascadeFiles::Paths m_paths;
    mutable std::mutex m_mutex;
    mutable std::vector<std::unique_ptr<CascadeSet>> m_idle;
};
