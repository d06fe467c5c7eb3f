#include "imagefiles/ExportPipeline.h"

#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/PhotoFile.h"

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
    const FileUtils &utils = FileUtils::sharedUtils();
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
        Composition::Layers layers = Composition::makeLayers(photo, settings, mask);
        photo = QImage();
        report(progress, Stage::Blending);
        result = Composition::blend(layers, mask, settings);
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
