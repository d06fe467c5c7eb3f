#pragma once

#include "imagefiles/ImageWriteResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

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

// A file whose pieces are written at their places as they are made, from any number of threads,
// under a temporary name beside the target; commit() then puts it in place as writeFile() does.
// Dropped without a commit, or after a failed piece, it leaves nothing behind.
class StagedFile
{
public:
    explicit StagedFile(const QString &path);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // False once opening or any piece failed; failure() then says why.
    bool isGood() const;
    ImageWriteResult failure() const;

    // Safe to call from several threads for pieces that do not overlap.
    bool writeAt(qint64 offset, const void *data, size_t size);

    // Every piece must have been written.
    ImageWriteResult commit();

private:
    void fail(const ImageWriteResult &why);

    QString m_path;
    QByteArray m_targetName;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_replaces = false;
    std::atomic<bool> m_failed = false;
    mutable std::mutex m_mutex;
    ImageWriteResult m_failure;
};

} // namespace SafeFileWriter
