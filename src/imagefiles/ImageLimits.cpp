#include "imagefiles/ImageLimits.h"

#include "effects/BlurRadius.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PlainPngMask.h"

#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTiff, "brushveil.tiff")

namespace {

// libtiff speaks to standard error of its own accord; here it goes to the log like the other
// decoders, so a hostile file cannot fill the terminal or a fuzzer's output.
QString tiffText(const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module ? module : "libtiff"),
                                        QString::fromLocal8Bit(text));
}

void tiffWarning(const char *module, const char *format, va_list arguments)
{
    if (lcTiff().isDebugEnabled())
        qCDebug(lcTiff).noquote() << tiffText(module, format, arguments);
}

thread_local QStringList *tiffErrorsHere = nullptr;

void tiffError(const char *module, const char *format, va_list arguments)
{
    if (!tiffErrorsHere && !lcTiff().isWarningEnabled())
        return;
    const QString text = tiffText(module, format, arguments);
    if (tiffErrorsHere && tiffErrorsHere->size() < 64)
        tiffErrorsHere->append(text);
    qCWarning(lcTiff).noquote() << text;
}

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();

std::atomic<qint64> testingAvailable{-1};

qint64 physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

// A number from a one-line file; kUnknown for "max" or an unreadable file.
qint64 numberIn(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return kUnknown;
    bool ok = false;
    const qint64 value = file.readLine(64).trimmed().toLongLong(&ok);
    return ok ? value : kUnknown;
}

qint64 meminfoAvailable()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return kUnknown;
    for (int line = 0; line < 64 && !file.atEnd(); ++line) {
        const QByteArray text = file.readLine(256);
        if (text.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kib = text.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib * 1024 : kUnknown;
        }
    }
    return kUnknown;
}

// What a control group still lets this process have.
qint64 cgroupRoom()
{
    qint64 room = kUnknown;
    const qint64 limit2 = numberIn("/sys/fs/cgroup/memory.max");
    const qint64 used2 = numberIn("/sys/fs/cgroup/memory.current");
    if (limit2 != kUnknown && used2 != kUnknown)
        room = std::min(room, std::max<qint64>(0, limit2 - used2));
    const qint64 limit1 = numberIn("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    const qint64 used1 = numberIn("/sys/fs/cgroup/memory/memory.usage_in_bytes");
    // Version 1 writes a page-rounded maximum of the 64-bit range for "no limit".
    if (limit1 != kUnknown && used1 != kUnknown && limit1 < (qint64(1) << 60))
        room = std::min(room, std::max<qint64>(0, limit1 - used1));
    return room;
}

// What an address-space limit leaves for new mappings; kUnknown without one.
qint64 addressSpaceRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnknown;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return kUnknown;
    for (const QByteArray &text : status.read(16384).split('\n')) {
        if (text.startsWith("VmSize:")) {
            bool ok = false;
            const qint64 kib = text.mid(7).trimmed().split(' ').value(0).toLongLong(&ok);
            if (!ok)
                return kUnknown;
            const qint64 cap = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnknown)));
            return std::max<qint64>(0, cap - kib * 1024);
        }
    }
    return kUnknown;
}

int bitsPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 32;
    return QImage::toPixelFormat(format).bitsPerPixel();
}

qint64 megabytes(qint64 bytes)
{
    // Rounded up without adding first: an unknown amount is the largest number there is.
    return bytes / kMiB + (bytes % kMiB > 0 ? 1 : 0);
}

// Bytes per pixel of an encoded file held in memory before it is written, and whether the
// metadata writer makes a second copy of it.
double encodedBytesPerPixel(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::JPEG:
        return 2 * 1.5;
    case ImageFileFormat::PNG:
        return 2 * 4.0;
    case ImageFileFormat::TIFF:
        return 2 * 4.5 + 4; // LZW can exceed the raw size; the encoder converts in chunks
    case ImageFileFormat::BMP:
        return 3.0;
    case ImageFileFormat::GIF:
        return 4 + 1 + 1; // the RGBA copy, the palette indices, the file
    }
    return 9;
}

// A 16-bit photo is written at 16 bits into the formats that keep them: twice the bytes.
double encodedBytesPerPixel(const ImageLimits::Work &work, ImageFileFormat format)
{
    const bool deep = ImageLimits::workingBytesPerPixel(work.decodedFormat) > 4 &&
                      (format == ImageFileFormat::TIFF || format == ImageFileFormat::PNG);
    return encodedBytesPerPixel(format) * (deep ? 2 : 1);
}

// The disc blur's rows of every worker (see effects/DiscBlur): bounded, but not small for
// large radii.
qint64 blurScratchBytes(QSize size, float amount)
{
    const double radius = blurRadius(amount, size.width());
    if (radius < 1)
        return 0;
    const double reach = std::floor(radius);
    const double tile = std::clamp((4 * reach + 63) / 64 * 64, 256.0, 1024.0);
    const double perWorker = (2 * reach + 2) * (tile + 2 * reach + 1) * 3 * 2;
    const double workers = std::max(1, QThread::idealThreadCount());
    return qint64(std::min(perWorker * workers, 1024.0 * kMiB));
}

} // namespace

ImageLimits::TiffErrors::TiffErrors() : m_outer(tiffErrorsHere)
{
    tiffErrorsHere = &m_messages;
}

ImageLimits::TiffErrors::~TiffErrors()
{
    tiffErrorsHere = m_outer;
}

qint64 ImageLimits::maximumImageBytes()
{
    static const qint64 limit = [] {
        // 200 megapixels at 8 bytes a pixel, in whole gigabytes, or a quarter of the memory:
        // a single image larger than that could never pass the budget's four copies.
        const qint64 guaranteed = qint64(200) * 1000 * 1000 * 8;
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
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(int(maximumImageBytes() / kMiB));
        TIFFSetWarningHandler(tiffWarning);
        TIFFSetErrorHandler(tiffError);
    });
}

qint64 ImageLimits::availableMemoryBytes()
{
    const qint64 pretended = testingAvailable.load();
    if (pretended >= 0)
        return pretended;
    qint64 available = std::min({meminfoAvailable(), cgroupRoom(), addressSpaceRoom()});
    if (available == kUnknown)
        available = physicalMemoryBytes() / 2;
    return available;
}

void ImageLimits::setAvailableMemoryForTesting(std::optional<qint64> bytes)
{
    testingAvailable.store(bytes ? std::max<qint64>(0, *bytes) : -1);
}

int ImageLimits::workingBytesPerPixel(QImage::Format decoded)
{
    const int bits = bitsPerPixel(decoded);
    if (bits <= 32)
        return 4;
    if (bits <= 64)
        return 8;
    return 16;
}

namespace {

// A TIFF, PNG, BMP or GIF written in the stored layout goes into its file strip by strip, in order:
// what it holds is a window of rows, not the picture. Its bytes: the result's bands a strip
// spans beside those the workers compose, the compressed strips waiting for an earlier one
// (within those bands, at worst half as large again as their rows) and each compressing
// thread's scratch (its strip's rows and room for their worst case).
std::optional<double> fileWindowBytes(const ImageLimits::Work &work, double cores, double working)
{
    if (!work.output || (work.turnsBack && !ImageFileFormats::keepsStoredOrientation(*work.output)))
        return std::nullopt;
    const double width = work.size.width();
    const double rowBytes = width * std::max(4.0, working);
    double stripRows = 0;
    double scratches = 0;
    double extra = 0;
    switch (*work.output) {
    case ImageFileFormat::TIFF:
        stripRows = std::max(std::floor(4.0 * (1 << 20) / rowBytes),
                             std::min(128.0, std::floor(16.0 * (1 << 20) / rowBytes)));
        scratches = std::clamp(std::floor(cores / 2), 2.0, 8.0);
        break;
    case ImageFileFormat::PNG:
        // A strip reads the rows of its dictionary before its own.
        stripRows = std::max(1.0, std::floor(double(1 << 20) / rowBytes)) + 32768 / rowBytes + 2;
        scratches = std::max(2.0, cores);
        break;
    case ImageFileFormat::BMP:
        stripRows = 64;
        scratches = std::max(2.0, cores);
        break;
    case ImageFileFormat::GIF:
        // Its palette is made first from a megapixel of rows spread over the picture.
        stripRows = 64;
        scratches = std::max(2.0, cores);
        extra = 1e6 * 4 * 2;
        break;
    default:
        return std::nullopt;
    }
    stripRows = std::min<double>(stripRows, work.size.height());
    const double bandRows = std::min<double>(work.size.height(), stripRows + 32 * (cores + 6));
    return bandRows * rowBytes * (1 + 1.5) + scratches * stripRows * rowBytes * 2.5 + extra;
}

// The export made in bands: per pixel, the mask's grey plane (with the plane it is turned or
// softened from while it is made), the photo where it is decoded whole, the result where the
// format needs it whole, and the encoded file (a file written strip by strip holds a window
// of rows instead); then the rows it holds: decoded rows around the bands being composed and
// the bands waiting for the encoder.
qint64 streamedPeakBytes(const ImageLimits::Work &work, double pixels, double decoded,
                         double working)
{
    const double cores = std::max(1, QThread::idealThreadCount());
    const std::optional<double> fileWindow = fileWindowBytes(work, cores, working);
    const bool jpegOut = work.output == ImageFileFormat::JPEG;
    const double encoded = fileWindow    ? 0
                           : work.output ? encodedBytesPerPixel(work, *work.output)
                                         : 9;
    const double photo = work.rowsDecoded ? 0 : working;
    const double photoDecoding = work.rowsDecoded
                                     ? 0
                                     : std::max(decoded == working ? working : decoded + working,
                                                double(work.decodingBytes) / pixels);
    // While the mask is made: its plane, the plane it is turned from, the softening's 16-bit
    // plane and its output.
    const double maskMaking =
        work.masked ? 1 + (work.turnsBack ? 1 : 0) + (work.featheredMask ? 3 : 0) : 0;
    const double making = std::max(photoDecoding, photo + maskMaking);
    const double result = jpegOut || fileWindow ? 0 : 4;
    const bool turnsUpright = work.turnsBack && work.output && !jpegOut &&
                              !ImageFileFormats::keepsStoredOrientation(*work.output);
    const double composing = photo + (work.masked ? 1 : 0) + result + (jpegOut ? encoded : 0);
    const double writing = jpegOut ? encoded : result + (turnsUpright ? 4 : 0) + encoded;
    double perPixel = std::max({making, composing, writing});
    if (work.editorCopy)
        perPixel += 4;
    const double reach = std::floor(blurRadius(work.blurAmount, work.size.width()));
    const double rows = (work.rowsDecoded ? 2 * reach + 32 * (cores + 6) + 16 : 0) +
                        (jpegOut ? 32 * (cores + 4) : 0);
    const double scratch = work.masked ? double(blurScratchBytes(work.size, work.blurAmount)) : 0;
    const double total = pixels * perPixel + rows * work.size.width() * 4 + scratch +
                         fileWindow.value_or(0) + double(work.sourceBytes) +
                         (work.rowsDecoded ? double(work.decoderBytes) : 0);
    return total >= double(kUnknown) ? kUnknown : qint64(total);
}

} // namespace

qint64 ImageLimits::peakBytes(const Work &work)
{
    if (!work.size.isValid() || work.size.isEmpty())
        return 0;
    if (work.streamed)
        return streamedPeakBytes(work, double(work.size.width()) * work.size.height(),
                                 bitsPerPixel(work.decodedFormat) / 8.0,
                                 workingBytesPerPixel(work.decodedFormat));
    const double pixels = double(work.size.width()) * work.size.height();
    const double decoded = bitsPerPixel(work.decodedFormat) / 8.0;
    const double working = workingBytesPerPixel(work.decodedFormat);
    // Decoding: the decoder's own buffer while it becomes the working RGB copy.
    const double decoding = std::max(decoded == working ? working : decoded + working,
                                     double(work.decodingBytes) / pixels);
    // Blending: the photo (the in-focus layer), the blurred layer, the mask at the photo's
    // size and the composite, with a 32-bit copy of the in-focus layer for deep photos.
    const double blending = work.masked ? working + 4 + 4 + 4 + (working > 4 ? 4 : 0) : 0;
    // Writing: the rendering, its copy turned back into the stored layout, the encoded file.
    double encoded = 0;
    if (work.output) {
        encoded = encodedBytesPerPixel(work, *work.output);
    } else {
        for (ImageFileFormat format :
             {ImageFileFormat::JPEG, ImageFileFormat::TIFF, ImageFileFormat::BMP,
              ImageFileFormat::GIF, ImageFileFormat::PNG})
            encoded = std::max(encoded, encodedBytesPerPixel(work, format));
    }
    // A deep photo into a format that keeps its depth is composed and written in 16 bits.
    const bool deepOut = working > 4 && (!work.output || *work.output == ImageFileFormat::TIFF ||
                                         *work.output == ImageFileFormat::PNG);
    const double rendering = work.masked && !deepOut ? 4 : working;
    // The mask at the photo's size stays with the request until the file is written.
    const double writing =
        rendering + (work.turnsBack ? rendering : 0) + encoded + (work.masked ? 4 : 0);
    double perPixel = std::max({decoding, blending, writing});
    if (work.editorCopy)
        perPixel += 4;
    const double scratch = work.masked ? double(blurScratchBytes(work.size, work.blurAmount)) : 0;
    const double total = pixels * perPixel + scratch + double(work.sourceBytes);
    return total >= double(kUnknown) ? kUnknown : qint64(total);
}

qint64 ImageLimits::maskPeakBytes(QSize stored, QImage::Format decoded, QSize target,
                                  bool decodesScaled)
{
    if (!stored.isValid() || !target.isValid())
        return 0;
    const double targetPixels = double(target.width()) * target.height();
    const double storedPixels = double(stored.width()) * stored.height();
    const double decodedBytes = bitsPerPixel(decoded) / 8.0;
    // The decoder's buffer (full size unless it scales while decoding), the scaled mask, and
    // the mask flattened onto black.
    const double full = decodesScaled ? std::min(storedPixels, targetPixels) : storedPixels;
    const double total = full * std::max(decodedBytes, 4.0) + 2 * targetPixels * 4;
    return total >= double(kUnknown) ? kUnknown : qint64(total);
}

qint64 ImageLimits::maskPeakBytes(const ImageSource &mask, QSize target)
{
    const QSize stored = mask.storedSize();
    const QImage::Format decoded = mask.decodedFormat();
    if (!stored.isValid() || !target.isValid())
        return 0;
    // Decoded at its own size where the export enlarges it (MaskReading): the decoder's buffer,
    // its 32-bit form and the grey plane; the export counts the plane at the photo's size.
    const bool direct =
        decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32_Premultiplied ||
        decoded == QImage::Format_RGBX8888 || decoded == QImage::Format_RGBA8888_Premultiplied;
    const bool large =
        bitsPerPixel(decoded) <= 32 && double(stored.width()) * stored.height() >= (1 << 20);
    if (mask.orientation() == 1 && mask.format() != RasterFormat::WebP &&
        target.width() >= stored.width() && target.height() >= stored.height() &&
        (direct || large)) {
        const double total =
            double(stored.width()) * stored.height() * (bitsPerPixel(decoded) / 8.0 + 4 + 1);
        return total >= double(kUnknown) ? kUnknown : qint64(total);
    }
    // A plain PNG reduced as it is inflated: the grey plane at the photo's size and a few rows.
    if (mask.format() == RasterFormat::PNG && mask.orientation() == 1 &&
        target.width() <= stored.width() && target.height() <= stored.height() &&
        PlainPngMask::takes(mask.decoderBytes().toByteArray())) {
        const double total = double(target.width()) * target.height() + double(stored.width()) * 8 +
                             double(target.width()) * 16;
        return total >= double(kUnknown) ? kUnknown : qint64(total);
    }
    // Else decoded at the photo's size: the decoder's buffer, the scaled picture, its 32-bit
    // form and the grey plane.
    const double targetPixels = double(target.width()) * target.height();
    const double storedPixels = double(stored.width()) * stored.height();
    const double full = mask.decodesScaled() ? std::min(storedPixels, targetPixels) : storedPixels;
    const double total =
        full * std::max(bitsPerPixel(decoded) / 8.0, 4.0) + targetPixels * (4 + 4 + 1);
    return total >= double(kUnknown) ? kUnknown : qint64(total);
}

namespace {

// Pictures up to this many pixels pass whatever their data holds: a photo cut short still
// opens with its warning, and what it costs stays small.
constexpr double kAlwaysPlausiblePixels = 4.0 * 1024 * 1024;

// The most bytes of stored pixels one byte of the scheme can give; nothing when the scheme has
// no useful ceiling (the memory budget alone then stands).
std::optional<double> greatestExpansion(RasterFormat format, const ImageContainer::Walk &walk)
{
    const double pixelBytes = std::max(1, walk.bitsPerPixel) / 8.0;
    // At least one bit for each 8 x 8 block of the full-resolution component.
    const double jpeg = 8 * 64 * pixelBytes;
    switch (format) {
    case RasterFormat::JPEG:
        return walk.arithmetic ? std::nullopt : std::optional(8.0 * 64);
    case RasterFormat::PNG:
        return 1032; // deflate: a 258-byte match in two bits
    case RasterFormat::TIFF:
        switch (walk.tiffCompression) {
        case 1:
            return 1;
        case 32773: // PackBits: 128 bytes from two
            return 64;
        case 5: // LZW: at most 4096 bytes from one code of at least 9 bits
            return 4096 * 8 / 9.0;
        case 8:
        case 32946:
            return 1032;
        case 50000: // Zstandard: a 128 KiB run from a 4-byte block
            return 32768;
        case 6:
        case 7:
            return jpeg;
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<ImageProblem> ImageLimits::implausibility(const QString &displayName,
                                                        RasterFormat format, QSize size,
                                                        const ImageContainer::Walk &walk,
                                                        qint64 fileBytes)
{
    if (format == RasterFormat::JPEG && walk.scans > kMaxScans)
        return ImageProblem::make(
            ImageProblem::Kind::Damaged,
            QStringLiteral("%1 holds %2 scans, more than the %3 any camera or program writes; "
                           "decoding them would take minutes")
                .arg(displayName)
                .arg(walk.scans)
                .arg(kMaxScans));
    const double excess = double(size.width()) * size.height() - kAlwaysPlausiblePixels;
    const std::optional<double> expansion = greatestExpansion(format, walk);
    if (excess <= 0 || !expansion)
        return std::nullopt;
    // JPEG counts pixels; the others bytes of stored pixels.
    const double stored =
        format == RasterFormat::JPEG ? excess : excess * std::max(1, walk.bitsPerPixel) / 8.0;
    const double needed = std::ceil(stored / *expansion);
    const qint64 held = walk.imageDataBytes >= 0 ? walk.imageDataBytes : fileBytes;
    if (double(held) >= needed)
        return std::nullopt;
    ImageProblem problem = ImageProblem::make(
        ImageProblem::Kind::Damaged,
        QStringLiteral("%1 cannot hold the %2 x %3 pixels it states: they need at least %4 "
                       "bytes of image data, and it has %5. The file is damaged or made to "
                       "exhaust memory")
            .arg(displayName)
            .arg(size.width())
            .arg(size.height())
            .arg(qint64(needed))
            .arg(held));
    problem.pixelSize = size;
    return problem;
}

ImageProblem ImageLimits::notEnoughMemory(const QString &displayName, QSize size,
                                          qint64 neededBytes, const QString &what)
{
    const qint64 available = availableMemoryBytes();
    const QString needed = neededBytes > 0
                               ? QStringLiteral("about %1 MB needed, ").arg(megabytes(neededBytes))
                               : QString();
    ImageProblem problem = ImageProblem::make(
        ImageProblem::Kind::NotEnoughMemory,
        QStringLiteral("%1 could not be %2: not enough memory for its %3 x %4 pixels (%5%6 MB "
                       "free)")
            .arg(displayName, what)
            .arg(size.width())
            .arg(size.height())
            .arg(needed)
            .arg(megabytes(available)));
    problem.pixelSize = size;
    problem.neededBytes = neededBytes;
    problem.availableBytes = available;
    return problem;
}

ImageLimits::Check ImageLimits::admit(const QString &displayName, QSize size, qint64 neededBytes,
                                      const QString &what)
{
    configure();
    Check result;
    result.size = size;
    const qint64 available = availableMemoryBytes();
    if (neededBytes <= available) {
        result.accepted = true;
        return result;
    }
    result.message = QStringLiteral("%1 states %2 x %3 pixels; %4 would take about %5 MB of "
                                    "memory at its peak, and %6 MB are free.")
                         .arg(displayName)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(what)
                         .arg(megabytes(neededBytes))
                         .arg(megabytes(available));
    result.problem = ImageProblem::make(ImageProblem::Kind::TooLarge, result.message);
    result.problem.pixelSize = size;
    result.problem.neededBytes = neededBytes;
    result.problem.availableBytes = available;
    return result;
}
