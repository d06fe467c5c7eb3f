/*
 * Takes a rendered picture to a file: it settles name and format, fits the pixels to the source's
 * size, turns them to the stored layout, encodes them, adds metadata and passes the parts to
 * SafeFileWriter. saveDenoisedImageInDirectoryPath does the steps up to the turning; writeEncoded
 * encodes, and withMetadata assembles what writeEncodedFile writes. Between them travels an
 * Encoded, holding finished bytes or, for TIFF, a callback that encodes once the metadata is
 * known. Some callbacks refer to the caller's context and to locals of writeEncoded, so they must
 * run before it returns.
 */
#include "imagefiles/ImageFileWriter.h"

#include "imagefiles/ColourTransform.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageOrientation.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MetadataTransfer.h"
#include "imagefiles/PixelAspect.h"
#include "imagefiles/RotateWithEXIF.h"
#include "imagefiles/SafeFileWriter.h"
#include "imagefiles/TiffEncoder.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QtDebug>
#include <cmath>

namespace {

// One pixel is one point here, so the screen's backing scale never shrinks an export.
constexpr double backingScaleFactor = 1.0;
// What a file without a stated resolution is taken to have.
constexpr double kDefaultDpi = 72.0;
constexpr double kInchesPerMetre = 0.0254;

// Prefers the source already held by the context; otherwise each call opens the path anew. The
// result is null when the context has neither, so callers must test it.
std::shared_ptr<const ImageSource> sourceOf(const ImageExportContext &context)
{
    if (context.source)
        return context.source;
    return context.sourceFilePath.isEmpty() ? nullptr : ImageSource::open(context.sourceFilePath);
}

// The pixels as encoders see them: no text of the source's reader rides along (Qt's writers
// would put it into the file), and the resolution is the source's. A view of the pixels of
// `image`, which must outlive it: setting the resolution on the shared image itself would copy
// every pixel.
QImage encoderViewAt(const QImage &image, QSize dotsPerMeter)
{
    if (image.isNull())
        return image;
    QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                image.format());
    // A QImage made over existing pixels starts without a colour table or colour space. Indexed
    // pixels mean nothing without the table, and the colour space has to be there for the encoder
    // to embed a profile.
    view.setColorTable(image.colorTable());
    view.setColorSpace(image.colorSpace());
    view.setDotsPerMeterX(dotsPerMeter.width());
    view.setDotsPerMeterY(dotsPerMeter.height());
    return view;
}

} // namespace

// Gives 0 when the entry is missing or is not a number, which callers treat as having no
// orientation.
int ImageFileWriter::orientationOf(const QVariantMap &metaInfoDict)
{
    bool ok = false;
    const int orientation = metaInfoDict.value(QStringLiteral("Orientation")).toInt(&ok);
    return ok ? orientation : 0;
}

// Orientations 2 to 8 mirror or turn the picture; 1, 0 and out-of-range values all come out as 1.
// An orientation of 6 thus stays 6 for JPEG and TIFF but becomes 1 for PNG, whose pixels are
// stored upright.
int ImageFileWriter::writtenOrientation(ImageFileFormat format, const ImageExportContext &context)
{
    const int orientation = context.metaInfoDict ? orientationOf(*context.metaInfoDict) : 0;
    return orientation >= 2 && orientation <= 8 && ImageFileFormats::keepsStoredOrientation(format)
               ? orientation
               : 1;
}

QImage ImageFileWriter::encoderView(const QImage &image, const ImageExportContext &context)
{
    return encoderViewAt(image, outputDotsPerMeter(context));
}

// Without a source the size is invalid, which makes matchPixelSize leave the picture as it is.
QSize ImageFileWriter::sourcePixelSize(const ImageExportContext &context)
{
    const std::shared_ptr<const ImageSource> source = sourceOf(context);
    // The reading that made the rendering turned the picture by the same orientation.
    return source ? source->uprightSize() : QSize();
}

QPointF ImageFileWriter::outputDpi(const ImageExportContext &context)
{
    if (context.metaInfoDict) {
        const double x = context.metaInfoDict->value(QStringLiteral("DPIWidth")).toDouble();
        const double y = context.metaInfoDict->value(QStringLiteral("DPIHeight")).toDouble();
        // Both values must be usable, or both fall back to 72. A missing entry reads as 0 and is
        // rejected here; the upper bound keeps the later conversion to dots per metre (at most
        // about 39 million) within an int.
        if (std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && x < 1e6 && y < 1e6)
            return {x, y};
    }
    return {kDefaultDpi, kDefaultDpi};
}

QSize ImageFileWriter::outputDotsPerMeter(const ImageExportContext &context)
{
    // A pixel aspect is used only when no resolution is stated, since a stated DPIWidth already
    // describes both axes together with DPIHeight.
    if (context.metaInfoDict && !context.metaInfoDict->contains(QStringLiteral("DPIWidth"))) {
        const int x = context.metaInfoDict->value(QStringLiteral("PixelAspectX")).toInt();
        const int y = context.metaInfoDict->value(QStringLiteral("PixelAspectY")).toInt();
        if (x > 0 && y > 0)
            return PixelAspect::carried(QPoint(x, y));
    }
    const QPointF dpi = outputDpi(context);
    // Dividing by 0.0254, the metres in an inch, turns dots per inch into dots per metre: 72 gives
    // 2834.6, rounded to 2835, and 300 gives 11811.
    return QSize(qRound(dpi.x() / kInchesPerMetre), qRound(dpi.y() / kInchesPerMetre));
}

QImage ImageFileWriter::matchPixelSize(const QImage &image, QSize targetSize)
{
    if (image.isNull() || !targetSize.isValid() || targetSize.isEmpty() ||
        image.size() == targetSize)
        return image;
    // The result has exactly the target's width and height, even if the proportions differ
    // slightly.
    return image.scaled(targetSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImageWriteResult
ImageFileWriter::saveDenoisedImageInDirectoryPath(const QString &path, const QImage &filteredImage,
                                                  const ImageExportContext &context)
{
    // A folder's name never becomes a file name with ".jpg" added.
    if (path.isEmpty())
        return ImageWriteResult::failure(
            QStringLiteral("Cannot write an image to \"%1\": not a file name").arg(path));
    if (QFileInfo(path).isDir())
        return ImageWriteResult::failure(ImageProblem::make(
            ImageProblem::Kind::NotRegularFile,
            QStringLiteral("Cannot write an image to \"%1\": it is a folder, not a file name")
                .arg(path)));
    // The name decides: what it says is what the file holds.
    const ImageFileFormats::ExportTarget target =
        context.format ? ImageFileFormats::ExportTarget{path, *context.format, false}
                       : ImageFileFormats::exportTarget(path);
    if (filteredImage.isNull()) {
        ImageWriteResult nothing =
            ImageWriteResult::failure(QStringLiteral("Nothing was rendered to write"));
        // The path is reported on this failure too, so the caller can name the file concerned.
        nothing.writtenPath = target.path;
        return nothing;
    }

    // One reading of the source serves the pixel size and the metadata.
    ImageExportContext resolved = context;
    if (!resolved.source)
        resolved.source = sourceOf(context);
    const int orientation = context.metaInfoDict ? orientationOf(*context.metaInfoDict) : 0;
    // Scaling comes before turning because the source's size is the upright one. A picture with
    // orientation 6 that is 3000 by 4000 upright is stored as 4000 by 3000; turned first, it would
    // be squeezed into the wrong shape.
    QImage image = matchPixelSize(filteredImage, sourcePixelSize(resolved));

    qInfo("backing scale factor: %f", backingScaleFactor);

    const ImageFileFormat format = target.format;

    const int written = writtenOrientation(format, context);
    if (context.metaInfoDict) {
        qInfo("Image orentation : %d", orientation);
        // Only where readers honour the entry may the pixels go back to the stored layout;
        // elsewhere they stay upright and the entry says 1.
        if (written != 1)
            image = FlippedImage::RotateWithEXIF(image, written);
    }
    // Passes the orientation the pixels now have, not the one in the dictionary, so that the entry
    // and the pixel layout agree.
    return saveImageInFormat(format, target.path, std::move(image), resolved, written);
}

// The pixels must already lie as `orientation` says, and the path is used as given: its extension
// is not compared with the format chosen by the index.
ImageWriteResult ImageFileWriter::saveImageInSelectedFormat(qint64 index, const QString &FilePath,
                                                            QImage ImageRef,
                                                            const ImageExportContext &context,
                                                            int orientation)
{
    return saveImageInFormat(
        ImageFileFormats::formatAtIndex(context.arrformatsSupportedByIM, index), FilePath,
        std::move(ImageRef), context, orientation);
}

ImageWriteResult ImageFileWriter::saveImageInFormat(ImageFileFormat format, const QString &FilePath,
                                                    QImage ImageRef,
                                                    const ImageExportContext &context,
                                                    int orientation)
{
    ImageWriteResult result =
        writeEncoded(format, FilePath, std::move(ImageRef), context, orientation);
    // Set here because writeEncoded has several early failures that carry no path.
    result.writtenPath = FilePath;
    return result;
}

ImageWriteResult ImageFileWriter::writeEncoded(ImageFileFormat format, const QString &FilePath,
                                               QImage ImageRef, const ImageExportContext &context,
                                               int orientation)
{
    if (ImageRef.isNull())
        return ImageWriteResult::failure(QStringLiteral("No image to write"));
    const float quality = format == ImageFileFormat::JPEG ? context.sliderExportQuality : 1.0f;
    QString error;
    Encoded encoded;
    encoded.pixelSize = ImageRef.size();
    // Out-of-range values count as upright, so the checks further down need only compare with 1.
    encoded.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    // Shared, because the callbacks below need the pixels after this function has let go of them.
    auto pixels = std::make_shared<QImage>(std::move(ImageRef));
    if (format == ImageFileFormat::TIFF) {
        // Asked now, while the pixels are at hand; withMetadata picks its way of adding metadata
        // by it.
        encoded.bigTiff = TiffEncoder::needsBigTiff(*pixels);
        // The encoding of a TIFF waits until withMetadata has the metadata, which goes in during
        // encoding instead of being added to finished bytes.
        encoded.encodeTiff = [pixels, &context](const QByteArray &metadata, QString *why) {
            return TiffEncoder::encode(encoderView(*pixels, context), 0, why, metadata);
        };
    } else {
        if (!ImageFileFormats::carriesMetadata(format)) {
            // A file without a profile is read as sRGB: the colours are converted into it.
            const std::shared_ptr<const ImageSource> source = sourceOf(context);
            // Converts *pixels in place, so it has to happen before the encoding below. Without a
            // source the colours are left as they are.
            if (source &&
                !ColourTransform::convertToSrgb(*pixels, source->metadata().iccProfile(), &error))
                return ImageWriteResult::failure(error);
        }
        encoded.bytes =
            ImageEncoder::encode(encoderView(*pixels, context), format, quality, &error);
        if (encoded.bytes.isEmpty())
            return ImageWriteResult::failure(error);
    }
    // Deferred, since only a JPEG whose source has an EXIF thumbnail asks for one.
    encoded.thumbnail = [pixels] { return MetadataTransfer::thumbnailFor(*pixels); };
    // The pixels are kept past the thumbnail only for the case that no entry can say how they
    // are turned.
    std::function<QByteArray()> uprightAgain;
    // For orientation 1 the function stays empty, the pixels being upright already. Any other
    // value here lies between 2 and 8, so the captured orientation equals encoded.orientation.
    if (encoded.orientation != 1)
        uprightAgain = [pixels, format, quality, orientation, &context, &error] {
            const QImage upright = ImageOrientation::transformed(
                *pixels, ImageOrientation::transformationFor(orientation));
            return ImageEncoder::encode(encoderView(upright, context), format, quality, &error);
        };
    // Leaves the callbacks as the only holders, so this image is freed with the last of them.
    pixels.reset();
    return writeEncodedFile(format, FilePath, std::move(encoded), context, std::move(uprightAgain));
}

ImageWriteResult ImageFileWriter::writeEncodedFile(ImageFileFormat format, const QString &FilePath,
                                                   Encoded encoded,
                                                   const ImageExportContext &context,
                                                   std::function<QByteArray()> uprightAgain)
{
    // Everything is assembled before the target is touched, so a failure here leaves an existing
    // file alone. `file` must outlive the write, because its parts may view the encoding it holds.
    const WithMetadata file =
        withMetadata(format, std::move(encoded), context, std::move(uprightAgain));
    if (file.failure)
        return *file.failure;
    ImageWriteResult result = SafeFileWriter::writeFile(FilePath, file.parts);
    // Copied whatever the outcome of the write, so metadata warnings are reported beside a write
    // error.
    result.metadataWarnings = file.warnings;
    result.metadataNotices = file.notices;
    return result;
}

ImageFileWriter::WithMetadata
ImageFileWriter::withMetadata(ImageFileFormat format, Encoded encoded,
                              const ImageExportContext &context,
                              std::function<QByteArray()> uprightAgain)
{
    WithMetadata file;
    QStringList &warnings = file.warnings;
    MetadataTransferNotices &notices = file.notices;
    QString error;
    const auto encodeTiff = [&encoded, &error](const QByteArray &metadata) {
        return encoded.encodeTiff(metadata, &error);
    };
    const auto encodingFailed = [&error, &file] {
        file.failure = ImageWriteResult::failure(
            error.isEmpty() ? QStringLiteral("Not enough memory to encode the picture") : error);
        return file;
    };
    // What is written: the encoding, or the parts a JPEG is written in. A TIFF (made by
    // encodeTiff) always carries metadata.
    QList<QByteArray> &parts = file.parts;
    if (ImageFileFormats::carriesMetadata(format)) {
        // Read in full before the target is replaced, which may be the source itself.
        const std::shared_ptr<const ImageSource> source =
            context.metaInfoDict ? sourceOf(context) : nullptr;
        // Without metaInfoDict the source is not read, but the empty MetadataTransfer still goes
        // through the same writing steps below.
        const MetadataTransfer metadata =
            source ? MetadataTransfer::fromSource(*source) : MetadataTransfer();
        warnings << metadata.warnings();
        MetadataTransfer::WrittenImage written;
        written.format = format;
        written.pixelSize = encoded.pixelSize;
        written.orientation = encoded.orientation;
        written.privacy = context.privacy;
        // True only when something was painted and the context does not ask to keep people; for an
        // unpainted picture keepPeople makes no difference.
        written.withoutPeople = context.anythingPainted && !context.keepPeople;
        if (format == ImageFileFormat::JPEG && metadata.hasExifThumbnail() && encoded.thumbnail)
            written.thumbnail = encoded.thumbnail();
        // Drops this hold on the pixels before the metadata is written; with orientation 1 a
        // JPEG's pixels need not stay in memory any longer.
        encoded.thumbnail = nullptr;
        MetadataTransfer::Outcome outcome;
        if (format == ImageFileFormat::JPEG) {
            outcome = metadata.writeJpeg(encoded.bytes, written, &parts);
        } else if (encoded.encodeTiff && !encoded.bigTiff) {
            // writeTiff is given the encoder itself and leaves the finished file in encoded.bytes.
            outcome = metadata.writeTiff(encodeTiff, written, &encoded.bytes);
            if (outcome.encodingFailed)
                return encodingFailed();
            parts = {encoded.bytes};
        } else {
            // Only a BigTIFF is still unencoded here. It is encoded without metadata first and
            // then treated like a PNG, with the metadata written into the finished bytes.
            if (encoded.encodeTiff) {
                encoded.bytes = encodeTiff({});
                if (encoded.bytes.isEmpty())
                    return encodingFailed();
            }
            outcome = metadata.writeInto(encoded.bytes, written);
            parts = {encoded.bytes};
        }
        warnings << outcome.warnings;
        notices = outcome.notices;
        // Pixels stored for orientation 6 would show lying on their side without the entry. The
        // picture is therefore encoded again upright, and that plain encoding replaces the earlier
        // parts, metadata included.
        if (!outcome.orientationWritten) {
            encoded.bytes = uprightAgain ? uprightAgain() : QByteArray();
            if (encoded.bytes.isEmpty()) {
                file.failure = ImageWriteResult::failure(
                    QStringLiteral("The picture could not be written upright after its "
                                   "orientation entry could not be written"));
                return file;
            }
            parts = {encoded.bytes};
        }
    } else {
        parts = {encoded.bytes};
    }
    // The parts may view the encoding, which stays with them.
    file.encoding = std::move(encoded.bytes);
    // Moving a QByteArray hands over its buffer without copying, so parts that view it stay valid.
    return file;
}
