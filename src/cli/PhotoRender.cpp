#include "cli/PhotoRender.h"

#include "cli/RenderCommand.h"
#include "effects/FlippedImage.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/PhotoFile.h"

#include <QImageReader>

namespace PhotoRender {

Result check(const QString &input)
{
    Result result;
    const ImageLimits::Check verdict = ImageLimits::check(input);
    if (!verdict.accepted) {
        result.code = RenderExit::InputUnreadable;
        result.message = QStringLiteral("cannot read the photo %1: %2").arg(input, verdict.message);
    }
    result.size = verdict.size;
    return result;
}

QImage readMask(const QString &path, QString *error)
{
    QImageReader reader(path);
    const ImageLimits::Check verdict = ImageLimits::check(reader);
    if (!verdict.accepted) {
        *error = verdict.message;
        return {};
    }
    reader.setAutoTransform(true);
    const QImage mask = reader.read();
    if (mask.isNull()) {
        *error = reader.errorString();
        return {};
    }
    return FlippedImage::addBackgroundToImage(mask, Qt::black);
}

Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    Result result = check(job.input);
    if (result.code != RenderExit::Success)
        return result;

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

    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(job.input);
    ExportPipeline::Request request;
    request.imageUrl = job.input;
    request.maskImage = mask;
    request.settings = job.settings;
    request.outputPath = job.output;
    const QString extension = ImageFileFormats::formatName(job.format).toLower();
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, job.quality);
    // The batch form writes under a temporary name first.
    request.writing.format = job.format;
    request.writing.privacy = job.privacy;

    const ExportPipeline::Outcome outcome = ExportPipeline::run(request, progress);
    if (outcome.image.isNull()) {
        result.code =
            outcome.photoUnreadable ? RenderExit::InputUnreadable : RenderExit::RenderFailed;
        result.message = outcome.error;
    } else if (!outcome.written || !outcome.written->ok) {
        result.code = RenderExit::WriteFailed;
        result.message =
            outcome.written ? outcome.written->errorString : QStringLiteral("nothing was written");
    } else {
        result.metadataWarnings = outcome.written->metadataWarnings;
    }
    return result;
}

} // namespace PhotoRender
