#pragma once

#include "imagefiles/ImageWriteResult.h"

#include <QByteArray>
#include <QString>

// Writes complete file contents in one step: the target is replaced only once everything has
// been written, so a failure leaves an existing file untouched and no partial file behind.
//
// Replacing a file forces the new contents to disk before the rename, so that after a crash
// either the old or the new file is there. A file that did not exist is renamed into place
// without that wait: a crash can then cost only the new file, never an existing one, and an
// export is not held up by the disk.
namespace SafeFileWriter {

ImageWriteResult writeFile(const QString &path, const QByteArray &contents);

} // namespace SafeFileWriter
