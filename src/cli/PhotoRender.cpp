#include "cli/PhotoRender.h"

#include "cli/RenderCommand.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PhotoFile.h"

namespace PhotoRender {

Result check(const QString &input)
{
    Result result;
    ImageProblem problem;
    result.source = ImageSource::open(input, &problem);
    if (!result.source) {
        result.code = RenderExit::InputUnreadable;
        result.message = QStringLiteral("cannot read the photo %1: %2").arg(input, problem.message);
        return result;
    }
    result.size = result.source->storedSize();
    return result;
}

QImage readMask(const QString &path, QString *error)
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path, &problem);
    if (!source) {
        *error = problem.message;
        return {};
    }
    const QSize target = source->uprightSize();
    const ImageLimits::Check admitted = ImageLimits::admit(
        source->displayName(), source->storedSize(), ImageLimits::maskPeakBytes(*source, target),
        QStringLiteral("reading it as a mask"));
    if (!admitted.accepted) {
        *error = admitted.message;
        return {};
    }
    ImageProblem decoding;
    const QImage mask = MaskReading::flattened(*source, target, &decoding);
    if (mask.isNull())
        *error = decoding.message;
    return mask;
}

Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    Result result;
    result.source = job.source;
    if (!result.source) {
        result = check(job.input);
        if (result.code != RenderExit::Success)
            return result;
    }
    result.size = result.source->storedSize();

    // The export's budget first, as the export will be made (in bands where it can be): the
    // mask's plane at the photo's size is its share of it.
    const bool masked = !job.mask.isNull() || !job.maskPath.isEmpty();
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithSource(job.input, result.source);
    const QString extension = ImageFileFormats::formatName(job.format).toLower();
    ImageExportContext writing =
        ExportPipeline::writingContext(*photo, {extension}, extension, job.quality);
    // The batch form writes under a temporary name first.
    writing.format = job.format;
    writing.privacy = job.privacy;
    const ImageLimits::Check admitted = ExportPipeline::admitWithoutRendering(
        *result.source, masked, job.format, writing, job.settings);
    if (!admitted.accepted) {
        result.code = RenderExit::InputUnreadable;
        result.message =
            QStringLiteral("cannot render the photo %1: %2").arg(job.input, admitted.message);
        return result;
    }

    QImage mask = job.mask;
    if (mask.isNull() && !job.maskPath.isEmpty()) {
        QString error;
        mask = readMask(job.maskPath, &error);
        if (mask.isNull()) {
            result.code = RenderExit::MaskUnreadable;
            result.message = QStringLiteral("cannot read the mask %1: %2").arg(job.maskPath, error);
            return result;
        }
    }

    ExportPipeline::Request request;
    request.imageUrl = job.input;
    request.maskImage = mask;
    request.settings = job.settings;
    request.outputPath = job.output;
    request.writing = writing;
    // Nothing is shown: the export may be made in bands.
    request.keepRendering = false;

    const ExportPipeline::Outcome outcome = ExportPipeline::run(request, progress);
    result.source.reset(); // the bytes go with the export
    result.metadataWarnings = outcome.warnings;
    if (!outcome.rendered) {
        result.code =
            outcome.photoUnreadable() ? RenderExit::InputUnreadable : RenderExit::RenderFailed;
        result.message = outcome.problem.message;
    } else if (!outcome.written || !outcome.written->ok) {
        result.code = RenderExit::WriteFailed;
        result.message =
            outcome.written ? outcome.written->errorString : QStringLiteral("nothing was written");
    } else {
        result.metadataWarnings << outcome.written->metadataWarnings;
        result.metadataWarnings.removeDuplicates();
    }
    return result;
}

} // namespace PhotoRender
