/*
 * Encodes images by a numeric format code and writes them, and offers two round trips that return
 * a picture as it looks after encoding. The code is first turned into encoder settings; the bytes
 * are then made completely in memory before SafeFileWriter gets them, so a failed encoding does
 * not reach the target file. The conversion by path runs the same writer on a temporary file,
 * while compressImage stays in memory.
 */
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/SafeFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>
#include <optional>

namespace {

struct CodeRow
{
    const char *logName;
    std::optional<ImageFileFormat> format; // none: no encoder on this system
    float quality;
};

// Two refusals are kept apart: an unknown code gives no row at all, while code 5 gives a row
// without a format, so the writer can still log it by name.
std::optional<CodeRow> rowForCode(qint64 code)
{
    switch (code) {
    case 0:
        return CodeRow{"kJPEG_TYPE:", ImageFileFormat::JPEG, 0.7f};
    case 1:
        return CodeRow{"kTIFF_TYPE:", ImageFileFormat::TIFF, 1.0f};
    case 2:
        return CodeRow{"kBMP_TYPE:", ImageFileFormat::BMP, 1.0f};
    case 3:
        return CodeRow{"kGIF_TYPE:", ImageFileFormat::GIF, 1.0f};
    case 4:
        return CodeRow{"kPNG_TYPE:", ImageFileFormat::PNG, 1.0f};
    case 5:
        return CodeRow{"kJPEG2000_TYPE:", std::nullopt, 1.0f};
    default:
        return std::nullopt;
    }
}

QImage readImage(const QString &path)
{
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path);
    // A file that cannot be opened, is refused for its size or cannot be decoded ends as a null
    // image, the one thing the caller tests.
    return source && source->admitForEditing().accepted ? source->decode().image : QImage();
}

} // namespace

bool FileUtils::saveImageInSelectedFormat(qint64 code, const QString &FilePath,
                                          const QImage &ImageRef) const
{
    const std::optional<CodeRow> row = rowForCode(code);
    if (!row)
        return false;
    if (code == 4)
        qInfo("kPNG_TYPE: %s", qUtf8Printable(FilePath));
    else
        qInfo("%s", row->logName);

    bool written = false;
    if (!row->format) {
        qWarning("%s no JPEG 2000 encoder is available; nothing written to %s", row->logName,
                 qUtf8Printable(FilePath));
    } else {
        QString error;
        const QByteArray encoded =
            ImageEncoder::encode(ImageRef, *row->format, row->quality, &error);
        if (encoded.isEmpty()) {
            qWarning("%s %s", row->logName, qUtf8Printable(error));
        } else {
            const ImageWriteResult result = SafeFileWriter::writeFile(FilePath, encoded);
            if (!result)
                qWarning("%s %s", row->logName, qUtf8Printable(result.errorString));
            written = result.ok;
        }
    }
    qInfo("Release object for %s", row->logName);
    return written;
}

QImage FileUtils::getConvertedImageFromImageAtFilePath(const QString &path,
                                                       qint64 outputRepType) const
{
    const QImage image = readImage(path);
    if (image.isNull())
        return {};
    // A folder of our own inside the temporary folder: no other process can plant a file or
    // a link under the name, and two conversions of one name do not meet.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("brushveil-XXXXXX")));
    if (!folder.isValid())
        return {};
    // The name ends in .png whatever the code, so with code 0 it holds JPEG bytes; the encoder is
    // chosen by the code alone.
    const QString temporaryPath =
        folder.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("InputImage.png"));
    if (!saveImageInSelectedFormat(outputRepType, temporaryPath, image))
        return {};
    const QImage converted = readImage(temporaryPath);
    // The folder itself goes when QTemporaryDir is destroyed, which also covers the early return
    // above.
    QFile::remove(temporaryPath);
    return converted;
}

QImage FileUtils::compressImage(const QImage &image, float byFactor) const
{
    const QByteArray encoded = ImageEncoder::encode(image, ImageFileFormat::JPEG, byFactor);
    if (encoded.isEmpty())
        return {};
    QImage decoded;
    // Naming the format spares Qt the detection; if decoding fails, the image stays null and is
    // returned so.
    decoded.loadFromData(encoded, "jpeg");
    return decoded;
}
