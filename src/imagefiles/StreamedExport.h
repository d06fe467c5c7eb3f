#pragma once

#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageFileWriter.h"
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

// An export made in bands, so that its stages overlap on any number of cores and no full-size
// copy of the photo, its layers or the result is held: the photo is decoded row by row (a JPEG
// through libjpeg-turbo into a ring of reused rows; other formats whole, as their readers
// decode), the mask is held as one grey channel at the photo's size, tiles of rows are blurred,
// adjusted and blended as soon as their rows are decoded, and each format's writer (BandWriter)
// takes them as they come: a JPEG encoded band by band right behind them, a TIFF, PNG, GIF or BMP
// in the stored layout strip by strip (written into the file in order as they are made, the
// metadata worked out before the first: StreamedExportMetadata).
// Everything is made in the photo's stored layout, which the blur and the blend see the same turned
// any way, so a JPEG or TIFF needs no turning back. The pixels are those of the whole-picture road
// (ExportPipeline's renderFullResolution and the writer), bit for bit; whyNot() names the cases
// only that road can make.
namespace StreamedExport {

struct Job
{
    std::shared_ptr<const ImageSource> source;
    QImage mask; // null: the photo re-encoded as it is
    // With no `mask`: a mask file read but not decoded, which the export decodes as
    // MaskReading::flattened does at the file's own size: row by row beside the photo's rows
    // (inflated on a thread of its own, unfiltered on the composition's workers) where it has
    // the photo's size in plain rows (PlainPngMask), else whole before the first band. Whether
    // anything is painted is then known only once it is decoded: a file whose metadata, written
    // before its pixels, depends on it is not made (Result::needsWholePicture, to be made with the
    // mask decoded).
    std::shared_ptr<const ImageSource> maskFile;
    // With neither: a mask drawn row by row (the editor's strokes), each band's rows on the
    // composition's workers where it has the photo's size in the stored layout unsoftened, else
    // as one grey plane on every core before the first band. Whether anything is painted is
    // learnt as for a mask file.
    std::shared_ptr<const MaskRows> maskRows;
    std::shared_ptr<const CoreFilterObject> settings;
    ImageFileFormats::ExportTarget target;
    ImageExportContext writing;
    std::function<bool()> mayWrite; // ExportPipeline::Request::mayWrite; empty: always
};

// Whether a mask comes in any of its forms, and whether what it paints is learnt only as it
// is made (a mask file or drawn rows).
bool masked(const Job &job);
bool paintedLearntLate(const Job &job);

// Why this export must be made on whole pictures; empty when it can be made in bands.
QString whyNot(const Job &job);
// The same as far as it can be told before the mask is read (`masked`: one will come, in the
// form MaskReading gives, which one channel holds): `writtenOrientation` is the entry the file
// will get (ImageFileWriter::writtenOrientation).
QString whyNot(const ImageSource &source, bool masked, ImageFileFormat format,
               int writtenOrientation, const std::shared_ptr<const CoreFilterObject> &settings);

struct Result
{
    bool rendered = false;
    ImageProblem problem; // why nothing was rendered
    QStringList warnings;
    std::optional<ImageWriteResult> written;
    // Nothing was written: what came up (no orientation entry could be written) only the
    // whole-picture road can answer, by writing upright pixels; or the mask file is to be
    // decoded first (Job::maskFile).
    bool needsWholePicture = false;
    bool cancelled = false;      // mayWrite said no: nothing was written
    bool maskUnreadable = false; // the problem is the mask file's (Job::maskFile)
};

Result run(const Job &job, const ExportPipeline::Progress &progress = {});

} // namespace StreamedExport
