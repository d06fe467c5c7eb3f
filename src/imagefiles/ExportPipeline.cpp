/*
 * Carries out an export request: reads the photo, applies the effect where the mask asks for it
 * and writes the result. run() first tries the banded export through streamedWrite(); if that
 * declines, it turns a mask file or drawn mask into an image, calls itself again, and then renders
 * and writes whole pictures. Memory is estimated and admitted before pixels are decoded on either
 * road. The opened source is passed along by reference, so decoding, metadata and a second attempt
 * share one reading. Problems, warnings and cancellation are gathered in the Outcome.
 */
#include "imagefiles/ExportPipeline.h"

#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DeepComposition.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/MaskRows.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/StreamedExport.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <new>

Q_LOGGING_CATEGORY(lcExport, "brushveil.export")

namespace ExportPipeline {

namespace {

// Whether any pixel of the mask asks for the effect (its green component, as the composition
// reads it).
bool anythingPainted(const QImage &mask)
{
    // No mask counts as nothing painted.
    if (mask.isNull())
        return false;
    // RGB32 and ARGB32 both store a pixel as one QRgb, so their rows can be read directly. Other
    // formats, premultiplied ones included, are converted first.
    const QImage rgb =
        mask.format() == QImage::Format_RGB32 || mask.format() == QImage::Format_ARGB32
            ? mask
            : mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qGreen(row[x]) != 0)
                return true;
    }
    return false;
}

// Callers may pass an empty callback, so the stages can be reported unconditionally.
void report(const Progress &progress, Stage stage)
{
    if (progress)
        progress(stage);
}

// A null image means failure, with the reason in outcome.problem. Without a mask the decoded photo
// is returned as it is, whatever the settings say.
QImage render(const std::shared_ptr<const ImageSource> &source, const QImage &maskImage,
              const std::shared_ptr<const CoreFilterObject> &settings,
              const std::optional<ImageFileFormat> &output, Outcome &outcome,
              const Progress &progress)
{
    const FileUtils &utils = FileUtils::sharedUtils();
    const float blur = settings ? floatValue(settings->blurAmount()) : 0.0f;
    const ImageLimits::Check admitted = admit(*source, !maskImage.isNull(), output, blur);
    // admit() fills this in for an accepted export too; the out-of-memory message further down
    // relies on it.
    const qint64 needed = admitted.problem.neededBytes;
    if (!admitted.accepted) {
        outcome.problem = admitted.problem;
        return {};
    }

    report(progress, Stage::Reading);
    ImageSource::Decoded decoded = utils.readFullResolution(*source);
    outcome.warnings << source->warnings() << decoded.warnings;
    // The source's own warnings go only into the general list; damage takes just what decoding the
    // pixels reported.
    outcome.damage << decoded.warnings;
    if (decoded.image.isNull()) {
        outcome.problem = decoded.problem;
        return {};
    }
    QImage photo = std::move(decoded.image);
    if (maskImage.isNull())
        return photo;

    // Taken now because photo may be emptied before the failure message needs its dimensions.
    const QSize size = photo.size();
    QImage result;
    try {
        // The intermediates of one rendering live only in this scope.
        const QImage mask = utils.scaleImage(maskImage, QSizeF(size));
        report(progress, Stage::Blurring);
        // A format that keeps 16 bits a sample gets them composed in 16 bits.
        if (output && ImageFileFormats::keepsDepth(*output) &&
            DeepComposition::takes(photo.format(), settings)) {
            // Without an output format, as in renderFullResolution(), this branch is never taken.
            result = DeepComposition::compose(photo, mask, settings);
        } else {
            Composition::Layers layers = Composition::makeLayers(photo, settings, mask);
            // Drops this reference to the photo before blending, so its pixels do not add to the
            // peak unless the layers still use them.
            photo = QImage();
            report(progress, Stage::Blending);
            if (!mask.isNull())
                result = Composition::blend(layers, mask, settings);
        }
    } catch (const std::bad_alloc &) {
        // A failed allocation ends up as a null result, so it is reported in the same place as a
        // step that returned nothing.
        result = QImage();
    }
    // The needed size is rounded up and the free size down, so the message does not make the gap
    // look smaller: 1572864 bytes (1.5 MB) are shown as 2 MB needed, but as 1 MB free.
    if (result.isNull()) {
        // With the blur amount in its range the steps fail only when an allocation does.
        ImageProblem problem = ImageProblem::make(
            ImageProblem::Kind::NotEnoughMemory,
            QStringLiteral("Not enough memory to apply the effect to %1 (%2 x %3 pixels, about "
                           "%4 MB needed, %5 MB free)")
                .arg(source->displayName())
                .arg(size.width())
                .arg(size.height())
                .arg((needed + 1024 * 1024 - 1) / (1024 * 1024))
                .arg(ImageLimits::availableMemoryBytes() / (1024 * 1024)));
        problem.neededBytes = needed;
        problem.availableBytes = ImageLimits::availableMemoryBytes();
        outcome.problem = problem;
    }
    return result;
}

// `source` works in both directions: a reading the caller already has is used, otherwise the one
// opened here is handed back through it.
QImage renderFrom(const QString &imageUrl, std::shared_ptr<const ImageSource> &source,
                  const QImage &maskImage, const std::shared_ptr<const CoreFilterObject> &settings,
                  const std::optional<ImageFileFormat> &output, Outcome &outcome,
                  const Progress &progress)
{
    if (!source) {
        ImageProblem problem;
        source = ImageSource::open(imageUrl, &problem);
        if (!source) {
            outcome.problem = problem;
            return {};
        }
    }
    return render(source, maskImage, settings, output, outcome, progress);
}

// The export made in bands where it can be: true when it was (outcome filled), false when the
// whole-picture road is to make it. `source` is opened here when the caller had none.
bool streamedWrite(const Request &request, std::shared_ptr<const ImageSource> &source,
                   ImageFileFormat format, Outcome &outcome, const Progress &progress)
{
    // A source that cannot be opened also returns true: the outcome is settled, and the other road
    // would fail on the same file.
    if (!source) {
        ImageProblem problem;
        source = ImageSource::open(request.imageUrl, &problem);
        if (!source) {
            outcome.problem = problem;
            return true;
        }
    }
    // A folder or an empty name is the writer's to refuse, as on the whole-picture road.
    if (QFileInfo(request.outputPath).isDir())
        return false;
    StreamedExport::Job job;
    job.source = source;
    job.mask = request.maskImage;
    // One mask at most goes into the job: a decoded image comes before a mask file, and a file
    // before drawn rows.
    if (job.mask.isNull()) {
        job.maskFile = request.maskFile;
        if (!job.maskFile)
            job.maskRows = request.maskRows;
    }
    job.settings = request.settings;
    // A format chosen explicitly wins over the one the path implies and leaves the path as
    // requested.
    job.target = request.writing.format
                     ? ImageFileFormats::ExportTarget{request.outputPath, format, false}
                     : ImageFileFormats::exportTarget(request.outputPath);
    job.writing = request.writing;
    job.writing.source = source;
    job.mayWrite = request.mayWrite;
    job.writing.anythingPainted = anythingPainted(request.maskImage);
    // An empty answer means the job can be done in bands.
    const QString whyNot = StreamedExport::whyNot(job);
    if (!whyNot.isEmpty()) {
        qCDebug(lcExport) << "exported on whole pictures:" << whyNot;
        return false;
    }

    // A mask in any of its three forms counts as masked, because the job may hold it undecoded.
    const ImageLimits::Check admitted =
        admitWithoutRendering(*source, !request.maskImage.isNull() || job.maskFile || job.maskRows,
                              format, job.writing, request.settings);
    if (!admitted.accepted) {
        outcome.problem = admitted.problem;
        return true;
    }

    StreamedExport::Result streamed = StreamedExport::run(job, progress);
    // The outcome has not been touched up to here, so the whole-picture road starts from a clean
    // one.
    if (streamed.needsWholePicture)
        return false;
    outcome.rendered = streamed.rendered;
    outcome.cancelled = streamed.cancelled;
    outcome.maskUnreadable = streamed.maskUnreadable;
    outcome.warnings << streamed.warnings;
    // The streamed warnings may repeat the source's own, which are not damage: if the source
    // warned of A and the stream reports A and B, warnings gets both and damage only B.
    for (const QString &warning : streamed.warnings)
        if (!source->warnings().contains(warning))
            outcome.damage << warning;
    // Still true: a banded export that failed or was cancelled is not tried again on whole
    // pictures.
    if (!streamed.rendered) {
        outcome.problem = streamed.problem;
        return true;
    }
    outcome.written = std::move(streamed.written);
    return true;
}

} // namespace

// Estimates the peak of the whole-picture road and asks the source whether that much may be used.
// neededBytes is set on acceptance as well, since render() reads it from an accepted check.
ImageLimits::Check admit(const ImageSource &source, bool masked,
                         std::optional<ImageFileFormat> output, float blurAmount)
{
    ImageLimits::Work work = source.exportWork();
    work.masked = masked;
    work.output = output;
    work.blurAmount = blurAmount;
    const qint64 needed = ImageLimits::peakBytes(work);
    ImageLimits::Check check = source.admit(needed, QStringLiteral("exporting it"));
    check.problem.neededBytes = needed;
    return check;
}

ImageLimits::Check admitWithoutRendering(const ImageSource &source, bool masked,
                                         ImageFileFormat output, const ImageExportContext &writing,
                                         const std::shared_ptr<const CoreFilterObject> &settings)
{
    const float blur = settings ? floatValue(settings->blurAmount()) : 0.0f;
    // An export that cannot run in bands is judged by the larger whole-picture road's own estimate
    // in admit().
    if (!StreamedExport::whyNot(source, masked, output,
                                ImageFileWriter::writtenOrientation(output, writing), settings)
             .isEmpty())
        return admit(source, masked, output, blur);
    ImageLimits::Work work = source.exportWork();
    work.masked = masked;
    work.output = output;
    work.blurAmount = blur;
    work.streamed = true;
    // Rows::Whole means that the photo has to be decoded in one piece even though the export
    // itself runs in bands.
    const PhotoRowDecoder::Rows rows =
        PhotoRowDecoder::rowsFor(source, masked, output == ImageFileFormat::JPEG);
    work.rowsDecoded = rows != PhotoRowDecoder::Rows::Whole;
    // The decoder is started only to learn how much memory it holds, and it is gone again before
    // the admission is asked for. If it does not start, decoderBytes keeps its initial value.
    if (PhotoRowDecoder decoder;
        work.rowsDecoded && decoder.start(source, rows == PhotoRowDecoder::Rows::Composed))
        work.decoderBytes = decoder.heldBytes();
    // Edge blur is what makes the mask feathered, so without settings there is none.
    work.featheredMask = settings && floatValue(settings->edgeBlurAmount()) > 0;
    const qint64 needed = ImageLimits::peakBytes(work);
    ImageLimits::Check check = source.admit(needed, QStringLiteral("exporting it"));
    check.problem.neededBytes = needed;
    return check;
}

// Collects what the writer needs to know about the photo. The format is not set here, so run()
// takes it from the output path unless the caller adds one; anythingPainted is filled in later
// from the mask.
ImageExportContext writingContext(const PhotoFile &photo, const QStringList &offeredExtensions,
                                  const QString &fileType, float quality)
{
    ImageExportContext context;
    context.arrformatsSupportedByIM = offeredExtensions;
    context.fileTypeToExportImage = fileType;
    context.sliderExportQuality = quality;
    context.sourceFilePath = photo.filePath();
    context.sourceFileExtension = photo.fileExtension();
    context.metaInfoDict = photo.metaInfoDict();
    context.source = photo.source();
    return context;
}

// Renders without writing. Passing no output format keeps it off the 16-bit composition, and a
// caller that passes no outcome learns of a failure only through the null image.
QImage renderFullResolution(const QString &imageUrl, const QImage &maskImage,
                            const std::shared_ptr<const CoreFilterObject> &settings,
                            Outcome *outcome, const Progress &progress)
{
    Outcome local;
    std::shared_ptr<const ImageSource> source;
    QImage image = renderFrom(imageUrl, source, maskImage, settings, std::nullopt,
                              outcome ? *outcome : local, progress);
    return image;
}

// Calls itself at most once per request: the nested call has a mask image, and both conversions
// below apply only without one. Starting with a fresh Outcome there loses nothing, because
// streamedWrite() leaves it untouched when it returns false.
Outcome run(const Request &request, const Progress &progress)
{
    Outcome outcome;
    std::shared_ptr<const ImageSource> source = request.writing.source;
    std::optional<ImageFileFormat> output;
    if (!request.outputPath.isEmpty())
        output = request.writing.format ? *request.writing.format
                                        : ImageFileFormats::exportTarget(request.outputPath).format;
    // A mask file goes to the banded export as it is where it can, else it is decoded first.
    const bool undecodedMask = request.maskImage.isNull() && request.maskFile;
    // Skipped when the caller wants to keep the rendering, since the banded road never fills
    // outcome.image.
    if (output && !request.keepRendering &&
        streamedWrite(request, source, *output, outcome, progress))
        return outcome;
    if (undecodedMask) {
        Request decoded = request;
        decoded.maskFile.reset();
        // Hands on the source if it was opened above, so the nested call does not open the photo
        // again.
        decoded.writing.source = source;
        decoded.maskImage = MaskReading::flattened(
            *request.maskFile, request.maskFile->uprightSize(), &outcome.problem);
        // Without a readable mask the export stops here; going on would treat the photo as having
        // no mask.
        if (decoded.maskImage.isNull()) {
            outcome.maskUnreadable = true;
            return outcome;
        }
        // With the mask decoded, the nested call offers the job to the banded export once more
        // before it falls back to whole pictures.
        return run(decoded, progress);
    }
    if (request.maskImage.isNull() && request.maskRows) {
        Request drawn = request;
        drawn.maskRows.reset();
        drawn.writing.source = source;
        drawn.maskImage = request.maskRows->image();
        // A mask that could not be drawn never lets the photo through unmasked.
        if (drawn.maskImage.isNull()) {
            outcome.problem = ImageProblem::make(
                ImageProblem::Kind::NotEnoughMemory,
                QStringLiteral("Not enough memory to draw the mask of %1").arg(request.imageUrl));
            return outcome;
        }
        return run(drawn, progress);
    }
    outcome.image = renderFrom(request.imageUrl, source, request.maskImage, request.settings,
                               output, outcome, progress);
    outcome.rendered = !outcome.image.isNull();
    // With no output path the rendered image itself is the result and stays in the outcome.
    if (outcome.image.isNull() || request.outputPath.isEmpty())
        return outcome;
    // Asked after the long rendering and just before the file is touched, so a late cancel still
    // prevents the write. The outcome then has rendered and cancelled both set, and the image is
    // dropped even if it was to be kept.
    if (request.mayWrite && !request.mayWrite()) {
        outcome.cancelled = true;
        outcome.image = QImage();
        return outcome;
    }
    report(progress, Stage::Writing);
    ImageExportContext writing = request.writing;
    // The writer reads the metadata and pixel size from the same reading as the pixels.
    writing.source = source;
    writing.anythingPainted = anythingPainted(request.maskImage);
    outcome.written = ImageFileWriter::saveDenoisedImageInDirectoryPath(request.outputPath,
                                                                        outcome.image, writing);
    // Frees the full-size pixels once they are written, unless the caller asked for them.
    if (!request.keepRendering)
        outcome.image = QImage();
    return outcome;
}

} // namespace ExportPipeline
