#pragma once

#include "imagefiles/ExportPipeline.h"

#include <QSize>
#include <QString>

namespace BlurredExports {

// The photo at `photo` exported to `output` (its format from the extension) at blur 40, under a
// white mask of `maskSize` (the whole photo blurred), or with nothing composed when it is empty.
ExportPipeline::Outcome run(const QString &photo, const QString &output, QSize maskSize);

} // namespace BlurredExports
