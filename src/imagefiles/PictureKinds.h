#pragma once

#include "imagefiles/ImageContainer.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What a file is when it is not a photo this program reads, or which variant of a read format
// it is in when its decoder cannot take it, so that a refusal names it: "a 12-bit JPEG", "a
// TIFF of floating-point samples", "a Photoshop document".
namespace PictureKinds {

// The variant of `format` the decoders here do not read (such as "12-bit samples"); nothing
// when the file is in a variant they read, or its header cannot tell.
std::optional<QString> unreadVariant(const QByteArray &bytes, RasterFormat format);

// What the first bytes of a file that is none of the read formats make it ("a PDF document");
// nothing when they say nothing known.
std::optional<QString> describe(const QByteArray &bytes);

} // namespace PictureKinds
