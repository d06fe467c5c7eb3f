#include "imagefiles/ImageLimits.h"

#include "imagefiles/ImageOrientation.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kWidestPixelBytes = 8; // 16 bits for each of four channels

qint64 physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

qint64 bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4; // what most readers decode into
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    return std::max<qint64>(1, (bits + 7) / 8);
}

// "“IMG_1.JPG”", or a plain phrase for a reader on a device.
QString displayName(const QImageReader &reader)
{
    const QString name = QFileInfo(reader.fileName()).fileName();
    return name.isEmpty() ? QStringLiteral("The image") : QStringLiteral("“%1”").arg(name);
}

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + kMiB - 1) / kMiB);
}

} // namespace

qint64 ImageLimits::maximumImageBytes()
{
    static const qint64 limit = [] {
        const qint64 guaranteed = kGuaranteedMegapixels * 1000 * 1000 * kWidestPixelBytes;
        // Round the guarantee up to whole gigabytes; the editor keeps several copies of the
        // photo during an export, so a single image may take a quarter of the memory at most.
        const qint64 floor = (guaranteed + 1024 * kMiB - 1) / (1024 * kMiB) * (1024 * kMiB);
        const qint64 share = physicalMemoryBytes() / 4;
        // The reader's limit is an int of megabytes.
        return std::min(std::max(floor, share), qint64(std::numeric_limits<int>::max()) * kMiB);
    }();
    return limit;
}

void ImageLimits::configure()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maximumImageBytes() / kMiB)); });
}

ImageLimits::Check ImageLimits::check(QImageReader &reader)
{
    configure();
    reader.setDecideFormatFromContent(true);
    Check result;
    if (!reader.canRead()) {
        result.message = QStringLiteral("%1 is not an image that can be read (%2).")
                             .arg(displayName(reader), reader.errorString());
        return result;
    }
    result.size = reader.size();
    if (!result.size.isValid() || result.size.isEmpty()) {
        result.message =
            QStringLiteral("%1 does not state a usable pixel size.").arg(displayName(reader));
        return result;
    }
    const qint64 pixels = qint64(result.size.width()) * result.size.height();
    const qint64 bytes = pixels * bytesPerPixel(reader.imageFormat());
    if (bytes > maximumImageBytes()) {
        result.message =
            QStringLiteral("%1 states %2 x %3 pixels, which would take %4 MB once decoded; "
                           "this machine can hold images of up to %5 MB.")
                .arg(displayName(reader))
                .arg(result.size.width())
                .arg(result.size.height())
                .arg(megabytes(bytes), megabytes(maximumImageBytes()));
        return result;
    }
    result.accepted = true;
    return result;
}

ImageLimits::Check ImageLimits::check(const QString &path)
{
    QImageReader reader(path);
    return check(reader);
}

QImage ImageLimits::read(const QString &path, bool applyOrientation, QString *errorMessage)
{
    QImageReader reader(path);
    const Check verdict = check(reader);
    if (!verdict.accepted) {
        if (errorMessage)
            *errorMessage = verdict.message;
        return {};
    }
    reader.setAutoTransform(applyOrientation);
    const QImageIOHandler::Transformations missed = applyOrientation
                                                        ? ImageOrientation::missedBy(reader, path)
                                                        : QImageIOHandler::TransformationNone;
    QImage image = ImageOrientation::transformed(reader.read(), missed);
    if (image.isNull() && errorMessage)
        *errorMessage = QStringLiteral("“%1” could not be decoded (%2).")
                            .arg(QFileInfo(path).fileName(), reader.errorString());
    return image;
}
