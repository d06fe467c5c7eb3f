#pragma once

#include "imagefiles/ImageProblem.h"
#include "imagefiles/ImageSource.h"

#include <QString>
#include <functional>
#include <optional>

// The alert of a photo the screen cannot take in, with its own title and the real reason, and
// the warning of a photo taken in with a part missing. Texts come from the language table.
namespace PhotoProblemTexts {

struct Alert
{
    QString title;
    QString message;
};

using Lookup = std::function<QString(const char *key)>;

// `name` is the file's name as the user knows it.
Alert forProblem(const ImageProblem &problem, const QString &name, const Lookup &text);

// Nothing when the whole picture was read.
std::optional<Alert> forShortfall(const std::optional<ImageSource::Shortfall> &shortfall,
                                  const QString &name, const Lookup &text);

// Nothing when the decoder made nothing up.
std::optional<Alert> forDamage(const std::optional<JpegRowDecoder::Warnings> &damage,
                               const QString &name, const Lookup &text);

} // namespace PhotoProblemTexts
