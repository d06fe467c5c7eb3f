#pragma once

#include "cli/RenderOptions.h"
#include "imagefiles/ImageContainer.h"

#include <QString>
#include <optional>

class QTextStream;

// The batch form of `brushveil render`: several photos into one folder. Photos are rendered
// several at once (one is read and written while another is blurred), as many as keep the
// cores busy and as the memory budget allows, so memory stays bounded for any number of
// photos. Each finished photo prints one line on `err`, then a summary. A photo that fails is
// reported and the others go on; an existing output is kept unless --overwrite; no two photos
// of a batch write the same file.
namespace BatchRender {

// Returns the process exit code: RenderExit::Success when every photo was written or kept,
// RenderExit::SomeFailed when any failed.
int run(const RenderOptions &options, QTextStream &err);

// The output file name of a photo: its name without extension, the suffix, and the extension of
// --format or of the photo itself (".jpg" for photos in a format that is not written). A name
// whose extension is no photo's (or that has none) takes the extension of its `content`'s
// format when that is written.
QString outputName(const QString &input, const RenderOptions &options,
                   std::optional<RasterFormat> content = std::nullopt);

// Photos in work at once when --jobs is not given.
int automaticJobs();

} // namespace BatchRender
