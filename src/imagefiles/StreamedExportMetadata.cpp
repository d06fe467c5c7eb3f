/*
 * Runs the sample through the metadata writing and hands back the resulting file, or the reason
 * there is none. While it is open whether the mask paints anything, it does so for both answers
 * and compares the outcomes.
 */
#include "imagefiles/StreamedExportMetadata.h"

#include "imagefiles/StreamedExport.h"

namespace StreamedExportMetadata {

namespace {

Sample made(const BandWriter::Layout &layout, ImageFileWriter::Encoded sample,
            const ImageExportContext &writing)
{
    sample.pixelSize = layout.stored;
    sample.orientation = layout.writtenOrientation;
    bool orientationLost = false;
    ImageFileWriter::WithMetadata file = ImageFileWriter::withMetadata(
        layout.job->target.format, std::move(sample), writing, [&orientationLost] {
            orientationLost = true;
            return QByteArray();
        });
    Sample made;
    // Tested before the failure, so an orientation that cannot be written is reported as needing
    // whole pictures whatever else the writing returned.
    if (orientationLost) {
        made.needsWholePicture = true;
        return made;
    }
    if (file.failure) {
        made.failure = std::move(file.failure);
        return made;
    }
    for (const QByteArray &part : file.parts)
        made.file += part;
    made.warnings = std::move(file.warnings);
    made.notices = std::move(file.notices);
    return made;
}

} // namespace

Sample withMetadata(const BandWriter::Layout &layout, const ImageFileWriter::Encoded &sample)
{
    if (!StreamedExport::paintedLearntLate(*layout.job))
        return made(layout, sample, layout.job->writing);
    ImageExportContext writing = layout.job->writing;
    writing.anythingPainted = true;
    Sample painted = made(layout, sample, writing);
    writing.anythingPainted = false;
    const Sample unpainted = made(layout, sample, writing);
    // If both runs fail, their files and warnings are empty and equal, so the caller gets the
    // failure and not a request for the mask.
    painted.needsDecodedMask =
        painted.file != unpainted.file || painted.warnings != unpainted.warnings;
    return painted;
}

} // namespace StreamedExportMetadata
