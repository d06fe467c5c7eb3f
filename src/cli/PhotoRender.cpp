#include "cli/PhotoRender.h"

#include "cli/RenderCommand.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PhotoFile.h"

#include <new>
#include <system_error>

namespace PhotoRender {

Result check(const QString &input)
{
    Result result;
    ImageProblem problem;
    result.source = ImageSource::open(input, &problem);
    if (!result.source) {
        result.code = problem.kind == ImageProblem::Kind::NotEnoughMemory
                          ? RenderExit::OutOfMemory
                          : RenderExit::InputUnreadable;
        result.message = QStringLiteral("cannot read the photo %1: %2").arg(input, problem.message);
        return result;
    }
    result.size = result.source->storedSize();
    return result;
}

QImage readMask(const QString &path, QString *error, QSize photoSize, ImageProblem::Kind *kind)
{
    const auto fail = [&](const ImageProblem &problem) {
        *error = problem.message;
        if (kind)
            *kind = problem.kind;
        return QImage();
    };
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path, &problem);
    if (!source)
        return fail(problem);
    const QSize target = photoSize.isValid() ? photoSize : source->uprightSize();
    const ImageLimits::Check admitted = ImageLimits::admit(
        source->displayName(), source->storedSize(), ImageLimits::maskPeakBytes(*source, target),
        QStringLiteral("reading it as a mask"));
    if (!admitted.accepted)
        return fail(admitted.problem);
    ImageProblem decoding;
    const QImage mask = MaskReading::flattened(*source, target, &decoding);
    if (mask.isNull())
        return fail(decoding);
    return mask;
}

int maskFailureCode(ImageProblem::Kind kind)
{
    // A mask refused before it is read (too large for the memory that is free) stays unreadable.
    return kind == ImageProblem::Kind::NotEnoughMemory ? RenderExit::OutOfMemory
                                                       : RenderExit::MaskUnreadable;
}

namespace {

Result runUnguarded(const Job &job, const ExportPipeline::Progress &progress)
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
    // mask is decoded at the photo's size, its share of it.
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
        ImageProblem::Kind kind = ImageProblem::Kind::None;
        mask = readMask(job.maskPath, &error, result.source->uprightSize(), &kind);
        if (mask.isNull()) {
            result.code = maskFailureCode(kind);
            result.message = QStringLiteral("cannot read the mask %1: %2").arg(job.maskPath, error);
            return result;
        }
    }

    ExportPipeline::Request request;
    request.imageUrl = job.input;
    request.source = result.source;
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
        result.code = outcome.problem.kind == ImageProblem::Kind::NotEnoughMemory
                          ? RenderExit::OutOfMemory
                      : outcome.photoUnreadable ? RenderExit::InputUnreadable
                                                : RenderExit::RenderFailed;
        result.message = outcome.error;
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

} // namespace

Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    const auto outOfMemory = [&job](const QString &what) {
        Result result;
        result.code = RenderExit::OutOfMemory;
        result.message = QStringLiteral("cannot render the photo %1: %2").arg(job.input, what);
        return result;
    };
    try {
        return runUnguarded(job, progress);
    } catch (const std::bad_alloc &) {
        return outOfMemory(QStringLiteral("an allocation failed"));
    } catch (const std::system_error &failure) {
        // Threads that cannot be made: the system's limits on memory or threads.
        return outOfMemory(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace PhotoRender
