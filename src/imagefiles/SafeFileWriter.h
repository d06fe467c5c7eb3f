#pragma once

#include "imagefiles/ImageWriteResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes complete file contents in one step: the target is replaced only once everything has
// been written, so a failure leaves an existing file untouched and no partial file behind. A
// failure names the system's own reason (no space left, permission denied, a folder in the way)
// in its text and as a kind.
//
// Replacing a file forces the new contents to disk before the rename, so that after a crash
// either the old or the new file is there. A file that did not exist is renamed into place
// without that wait (and never over a file that turned up meanwhile): a crash can then cost
// only the new file, never an existing one, and an export is not held up by the disk.
namespace SafeFileWriter {

ImageWriteResult writeFile(const QString &path, const QByteArray &contents);
// The same for contents made of parts written one after the other, so that a file assembled
// from a large encoding and a few small pieces of its own needs no joined copy.
ImageWriteResult writeFile(const QString &path, const QList<QByteArray> &parts);

} // namespace SafeFileWriter
