#include "imagefiles/SafeFileWriter.h"

#include <QSaveFile>

namespace SafeFileWriter {

ImageWriteResult writeFile(const QString &path, const QByteArray &contents)
{
    if (path.isEmpty())
        return ImageWriteResult::failure(QStringLiteral("No file name to write to"));
    QSaveFile file(path);
    // Writing straight into the target would break the all-or-nothing promise.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return ImageWriteResult::failure(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return ImageWriteResult::failure(QStringLiteral("Cannot write %1: %2").arg(path, error));
    }
    if (!file.commit())
        return ImageWriteResult::failure(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return ImageWriteResult::success();
}

} // namespace SafeFileWriter
