/*
 * Runs one photo through ExportPipeline at a fixed blur, so that a test only picks the input path,
 * the output path and the mask size.
 */
#include "BlurredExports.h"

#include "effects/CoreFilterObject.h"
#include "imagefiles/PhotoFile.h"

#include <QFileInfo>
#include <QImage>

namespace BlurredExports {

ExportPipeline::Outcome run(const QString &photo, const QString &output, QSize maskSize)
{
    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(40.0f);
    ExportPipeline::Request request;
    request.imageUrl = photo;
    request.settings = settings;
    // A size with a zero or negative side counts as empty and leaves maskImage unset.
    if (!maskSize.isEmpty()) {
        QImage mask(maskSize, QImage::Format_RGB32);
        mask.fill(Qt::white);
        request.maskImage = mask;
    }
    request.outputPath = output;
    // suffix() takes what follows the last dot, so a.b.png gives png.
    const QString extension = QFileInfo(output).suffix();
    const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(photo);
    request.writing = ExportPipeline::writingContext(*file, {extension}, extension, 0.9f);
    return ExportPipeline::run(request);
}

} // namespace BlurredExports
