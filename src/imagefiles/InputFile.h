#pragma once

#include "imagefiles/ImageProblem.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reading an input: a regular file only (never a FIFO, device or folder, which could block or
// never end), opened once and read whole in one pass, so that every later step works on the
// same bytes.
namespace InputFile {

// The file's content; nothing with the reason in *problem. A file larger than `maxBytes` is
// refused before it is read.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes, ImageProblem *problem);

// "“IMG_1.JPG”": the file name as messages show it.
QString displayName(const QString &path);

// The text of an errno value ("Permission denied").
QString systemMessage(int error);

} // namespace InputFile
