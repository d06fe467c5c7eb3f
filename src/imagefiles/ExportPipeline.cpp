#include "imagefiles/ExportPipeline.h"

#include "effects/CoreFilterObject.h"
#include "effects/FlippedImage.h"
#include "effects/Utils.h"
#include "imagefiles/PhotoFile.h"

#include <QColor>
#include <algorithm>

namespace ExportPipeline {

namespace {

void report(const Progress &progress, Stage stage)
{
    if (progress)
        progress(stage);
}

} // namespace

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
    return context;
}

QImage renderFullResolution(const QString &imageUrl, const QImage &maskImage,
                            const std::shared_ptr<const CoreFilterObject> &settings,
                            Outcome *outcome, const Progress &progress)
{
    const Utils &utils = Utils::sharedUtils();
    report(progress, Stage::Reading);
    QImage photo = utils.getImageWithFixedOrientionFromUrl(imageUrl);
    if (photo.isNull()) {
        if (outcome) {
            outcome->error = QStringLiteral("The photo %1 cannot be read").arg(imageUrl);
            outcome->photoUnreadable = true;
        }
        return {};
    }
    if (maskImage.isNull())
        return photo;

    QImage result;
    {
        // The intermediates of one rendering live only in this scope.
        const QImage mask = utils.scaleImage(maskImage, QSizeF(photo.size()));
        report(progress, Stage::Blurring);
        QImage blurred = utils.applyfilterOnBlurImage(photo, QString(), settings);
        const QImage inFocus = utils.applyfilterOnInFocusImage(photo, QString(), settings);
        photo = QImage();
        const float vignette = settings ? settings->vignetteAmount().value_or(0.0f) : 0.0f;
        if (vignette > 0.0f) {
            report(progress, Stage::Darkening);
            blurred = FlippedImage::vignetteWithRadius(
                blurred, 0.0f, vignette, QColor::fromRgbF(0, 0, 0, std::min(vignette, 1.0f)));
        }
        report(progress, Stage::Blending);
        result = FlippedImage::blendWithAlphaMask(blurred, 20.0f, inFocus, mask);
    }
    if (result.isNull() && outcome)
        outcome->error = QStringLiteral("The effect could not be applied to %1").arg(imageUrl);
    return result;
}

Outcome run(const Request &request, const Progress &progress)
{
    Outcome outcome;
    outcome.image = renderFullResolution(request.imageUrl, request.maskImage, request.settings,
                                         &outcome, progress);
    if (outcome.image.isNull() || request.outputPath.isEmpty())
        return outcome;
    report(progress, Stage::Writing);
    outcome.written = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        request.outputPath, outcome.image, request.writing);
    return outcome;
}

} // namespace ExportPipeline
