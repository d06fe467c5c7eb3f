#pragma once

#include "detect/FaceRegions.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/MetadataPrivacy.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class CoreFilterObject;
class FaceDetector;
class ImageSource;

// One photo of the command line through the editor's export pipeline. Safe on any thread.
namespace PhotoRender {

struct Job
{
    QString input;
    QString output;   // written through the safe writer: complete or not at all
    QImage mask;      // flattened already (readMask); null: maskPath, or no effect
    QString maskPath; // read by the job when `mask` is null
    ImageFileFormat format = ImageFileFormat::JPEG;
    float quality = 0.9f;
    MetadataPrivacy privacy = MetadataPrivacy::KeepAll;
    bool keepPeople = false;
    std::shared_ptr<const CoreFilterObject> settings;
    // The reading check() made of `input`; null: run() opens it, once.
    std::shared_ptr<const ImageSource> source;
    // Set: the faces it finds join the mask, each an ellipse `faceGrowth` times its box.
    std::shared_ptr<const FaceDetector> faces;
    double faceGrowth = FaceRegions::defaultGrowth;
    // Set: the final mask is written there as a PNG before the export, an existing file only
    // replaced with `replaceMask`.
    QString maskOutput;
    bool replaceMask = false;
};

enum class MaskWriting
{
    None,
    Written,
    Kept, // a file was there already
};

struct Result
{
    int code = 0;                 // RenderExit
    QString message;              // why it failed, for the user
    QSize size;                   // the photo's stored size, as its header states it
    QStringList metadataWarnings; // parts of the photo or its metadata that could not be kept
    QStringList damageWarnings;   // the picture's data damaged or missing (the decoder's words)
    std::shared_ptr<const ImageSource> source; // check(): the one reading of the photo
    std::optional<int> facesFound;             // with Job::faces
    MaskWriting maskWriting = MaskWriting::None;
};

// A thread or an allocation that fails ends the photo with RenderExit::OutOfMemory.
Result run(const Job &job, const ExportPipeline::Progress &progress = {});

// The photo opened and read once, with its stored size as its header states it; the reason it
// cannot be read otherwise. The memory budget is checked by the export itself, which knows the
// mask and the format.
Result check(const QString &input);

// The mask as the editor keeps it: flattened onto black, so transparent parts weigh 0, as its one
// channel that counts (MaskReading), at its own size (upright), so that the export scales it to
// the photo as it scales the editor's painted mask: the single form, the batch and the editor
// write the same pixels. Null, with the reason in `error` (and its kind in `kind`), when it
// cannot be read or would not fit the free memory.
QImage readMask(const QString &path, QString *error, ImageProblem::Kind *kind = nullptr);

// The exit code of a mask that could not be read for `kind`.
int maskFailureCode(ImageProblem::Kind kind);

// The exit code of a photo that could not be read or admitted for `kind`: a photo larger than
// the memory that is free is a memory shortage, as one that runs short while it is decoded.
int photoFailureCode(ImageProblem::Kind kind);

// The file a photo's mask is written as in `dir`: the name --mask-dir finds it by.
QString maskFileFor(const QString &input, const QString &dir);

// "1 face found", "3 faces found".
QString facesFoundText(int count);

} // namespace PhotoRender
