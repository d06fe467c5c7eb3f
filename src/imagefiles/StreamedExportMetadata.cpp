#include "imagefiles/StreamedExportMetadata.h"

namespace StreamedExportMetadata {

Sample withMetadata(const BandWriter::Layout &layout, ImageFileWriter::Encoded sample)
{
    sample.pixelSize = layout.stored;
    sample.orientation = layout.writtenOrientation;
    bool orientationLost = false;
    ImageFileWriter::WithMetadata file = ImageFileWriter::withMetadata(
        layout.job->target.format, std::move(sample), layout.job->writing, [&orientationLost] {
            orientationLost = true;
            return QByteArray();
        });
    Sample made;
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

} // namespace StreamedExportMetadata
