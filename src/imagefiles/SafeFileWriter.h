#pragma once

#include "imagefiles/ImageWriteResult.h"

#include <QByteArray>
#include <QString>

// Writes complete file contents in one step: the target is replaced only once everything has
// been written, so a failure leaves an existing file untouched and no partial file behind.
namespace SafeFileWriter {

ImageWriteResult writeFile(const QString &path, const QByteArray &contents);

} // namespace SafeFileWriter
