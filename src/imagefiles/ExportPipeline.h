#pragma once

#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageProblem.h"
#include "imagefiles/ImageWriteResult.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CoreFilterObject;
class ImageSource;
class MaskRows;
class PhotoFile;

// The full-resolution rendering of an export, headless: the editor's export job and the
// command-line renderer both run it. Safe on any thread; it reads only what it is given.
namespace ExportPipeline {

enum class Stage
{
    Reading,
    Blurring, // the blurred layer, with its darkening
    Blending,
    Writing,
};

struct Request
{
    // The photo, opened once when `writing` holds no reading of it. With a reading (the one
    // PhotoFile::source() holds, as writingContext() gives it), the file is not opened again
    // and the export writes what that reading holds.
    QString imageUrl;
    QImage maskImage; // green component = weight of the blurred version; null: no effect
    // With no maskImage: a mask file read, not yet decoded, taken as MaskReading::flattened
    // gives it at its own size. The export decodes it (beside the photo where it is made in
    // bands: StreamedExport::Job::maskFile).
    std::shared_ptr<const ImageSource> maskFile;
    // With neither: a mask drawn as its rows are needed (at the photo's upright size), band by
    // band beside the photo where the export is made in bands, else whole first.
    std::shared_ptr<const MaskRows> maskRows;
    std::shared_ptr<const CoreFilterObject> settings; // captured settings (null reads as 0s)
    QString outputPath;                               // empty: render only, write nothing
    ImageExportContext writing; // format choice, quality, the photo's record and reading
    // The upright rendering comes back in Outcome::image. An export with an output path that
    // needs no image back clears it: it is then made in bands from the decoding to the encoding
    // where it can (StreamedExport), with the same pixels, its stages overlapping and no
    // full-size copy held, and Outcome::image stays null.
    bool keepRendering = true;
    // Asked once, after the rendering is made and before anything is written: false leaves
    // nothing written and the outcome cancelled. Called on the export's thread.
    std::function<bool()> mayWrite;
};

struct Outcome
{
    QImage image;          // the upright rendering; null when nothing was rendered
    bool rendered = false; // a rendering was made (also when it was not kept)
    ImageProblem problem;  // why nothing was rendered; its message is the text for the user
    QStringList warnings;  // rendered, but a part of the photo or its metadata is missing
    QStringList damage;    // of those, the picture's own: data the decoder found damaged or missing
    std::optional<ImageWriteResult> written; // set when outputPath was given and a rendering made
    bool cancelled = false;                  // mayWrite said no: nothing was written
    bool maskUnreadable = false;             // the problem is the mask file's

    // The reason nothing was rendered is the photo: it cannot be read or admitted.
    bool photoUnreadable() const { return problem.isAboutTheFile(); }
};

using Progress = std::function<void(Stage)>;

// The writing context of a loaded photo: its path, extension, property dictionary and the
// reading the record holds.
ImageExportContext writingContext(const PhotoFile &photo, const QStringList &offeredExtensions,
                                  const QString &fileType, float quality);

// Whether an export of `source` fits the memory that is free (ImageLimits::peakBytes), with the
// reason in numbers otherwise. run() asks it first; a caller that decodes a mask at the photo's
// size asks it before that.
ImageLimits::Check admit(const ImageSource &source, bool masked,
                         std::optional<ImageFileFormat> output, float blurAmount);
// The same for an export to `output` that keeps no rendering: counted as it will be made, in
// bands where it can be (StreamedExport), so a photo too large for the whole-picture road may
// still be admitted. `writing` gives the orientation entry the file gets.
ImageLimits::Check admitWithoutRendering(const ImageSource &source, bool masked,
                                         ImageFileFormat output, const ImageExportContext &writing,
                                         const std::shared_ptr<const CoreFilterObject> &settings);

// Read (admitted by the memory budget), scale the mask to the photo, then the editor's one
// composition (Composition::compose). Without a mask the photo comes back unchanged. On
// failure a null image, with the reason in `outcome` when given.
QImage renderFullResolution(const QString &imageUrl, const QImage &maskImage,
                            const std::shared_ptr<const CoreFilterObject> &settings,
                            Outcome *outcome = nullptr, const Progress &progress = {});

// renderFullResolution, then (with an output path) the writing stage; or, for an export that
// keeps no rendering, the two together in bands.
Outcome run(const Request &request, const Progress &progress = {});

} // namespace ExportPipeline
