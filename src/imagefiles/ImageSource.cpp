/*
 * Opens an image file once and decodes its pixels on demand from the bytes it keeps. The way in is
 * open, which reads the file, and then fromBytes, which recognises the format, walks the
 * container, asks a decoder for the header and fills in size, metadata and properties. The result
 * is handed out as a shared const object, and the decode methods work from those stored facts
 * without going back to the file. Memory is a separate question: decoding does not check the
 * budget, so callers put the work to admit first. Failures, running out of memory included, come
 * back as an ImageProblem rather than an exception.
 */
#include "imagefiles/ImageSource.h"

#include "imagefiles/CmykJpegDecoder.h"
#include "imagefiles/CmykTiffDecoder.h"
#include "imagefiles/FileText.h"
#include "imagefiles/ImageOrientation.h"
#include "imagefiles/ImagePropertiesReader.h"
#include "imagefiles/InputFile.h"
#include "imagefiles/JpegRowDecoder.h"
#include "imagefiles/PhotoCodecs.h"
#include "imagefiles/PictureKinds.h"

#include <QColorSpace>
#include <QImageReader>
#include <QLoggingCategory>
#include <cstring>
#include <new>
#include <vector>

Q_LOGGING_CATEGORY(lcSource, "brushveil.source")

namespace {

// A crafted TIFF may claim any number of pages; real ones stop long before this.
constexpr int kMaxPages = 1024;

// The reader does not own the device, so the device must outlive it. Callers therefore declare the
// device first, which has the reader destroyed before it.
std::unique_ptr<QImageReader> readerOver(QIODevice *device, RasterFormat format)
{
    auto reader = std::make_unique<QImageReader>(device, ImageContainer::qtFormat(format));
    // Only the decoder of the format the signature told: no guessing, no other plug-in.
    reader->setAutoDetectImageFormat(false);
    // Without this the reader would look at the content and disregard the format passed above. The
    // automatic transform is off because decodeImpl turns the pixels itself at its end; with both,
    // a picture would be turned twice.
    reader->setDecideFormatFromContent(false);
    reader->setAutoTransform(false);
    return reader;
}

// Rows at the bottom that a cut-off JPEG leaves as one flat colour (the decoder fills what it
// did not get); 0 when the last row is not flat.
int flatRowsAtTheBottom(const QImage &image)
{
    // Works in two steps: the last row must repeat its first pixel throughout, then rows are
    // compared with it upwards until one differs. With 100 rows of which the lowest 10 are the
    // same flat colour the result is 10; a picture of one single colour gives its full height.
    if (image.isNull())
        return 0;
    // Formats of less than a byte per pixel would give 0 here, and the loop below would then never
    // advance.
    const int bytesPerPixel = std::max(1, image.depth() / 8);
    // Only the bytes of real pixels are compared; the padding that may end a scan line is left
    // out.
    const qsizetype rowBytes = qsizetype(image.width()) * bytesPerPixel;
    const uchar *last = image.constScanLine(image.height() - 1);
    for (qsizetype x = bytesPerPixel; x < rowBytes; x += bytesPerPixel)
        if (std::memcmp(last, last + x, size_t(bytesPerPixel)) != 0)
            return 0;
    int flat = 1;
    while (flat < image.height() &&
           std::memcmp(image.constScanLine(image.height() - 1 - flat), last, size_t(rowBytes)) == 0)
        ++flat;
    return flat;
}

// A JPEG decoded through the row decoder, which names what libjpeg worked around, into the
// form and values Qt's reader gives (RGB32, or Grayscale8 for grey). Nothing when the row
// decoder does not take the file; a null image, with the reason in *error, when it fails.
std::optional<QImage> jpegByRows(const SplicedBytes &bytes, QImage::Format qtForm,
                                 const QString &name, ImageSource::Decoded &result, QString *error)
{
    // Other forms, such as an unknown one, are left to Qt's reader.
    if (qtForm != QImage::Format_RGB32 && qtForm != QImage::Format_Grayscale8)
        return std::nullopt;
    JpegRowDecoder decoder;
    if (!decoder.start(bytes))
        return std::nullopt;
    const QSize size = decoder.size();
    QImage image(size, qtForm);
    // QImage reports a failed allocation as a null image. Returned as it is, that would mean
    // "damaged" to decodeImpl, so it is thrown and ends up in the handler that reports a lack of
    // memory.
    if (image.isNull())
        throw std::bad_alloc();
    const bool grey = qtForm == QImage::Format_Grayscale8;
    constexpr int kRows = 16;
    // The row decoder writes four bytes a pixel. An RGB32 image has that layout, so its scan lines
    // are filled directly and no scratch is needed; grey rows take one byte a pixel in the image
    // and go through a buffer of 16 rows.
    std::vector<uchar> scratch(grey ? size_t(kRows) * size_t(size.width()) * 4 : 0);
    uchar *rows[kRows];
    for (int y = 0; y < size.height(); y += kRows) {
        // The last batch may be short: 100 rows are read as six batches of 16 and one of 4.
        const int count = std::min(kRows, size.height() - y);
        for (int i = 0; i < count; ++i)
            rows[i] = grey ? scratch.data() + size_t(i) * size_t(size.width()) * 4
                           : image.scanLine(y + i);
        if (!decoder.readRows(rows, count)) {
            *error = decoder.errorString();
            return QImage();
        }
        if (grey)
            for (int i = 0; i < count; ++i) {
                uchar *out = image.scanLine(y + i);
                // Keeps the first of the four bytes of each pixel as its grey value.
                for (int x = 0; x < size.width(); ++x)
                    out[x] = rows[i][4 * x];
            }
    }
    // The row decoder delivers bare pixels, so the colour profile and the density have to be
    // attached here to match what Qt's reader gives.
    if (!decoder.iccProfile().isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(decoder.iccProfile()));
    if (!decoder.dotsPerMeter().isNull()) {
        image.setDotsPerMeterX(decoder.dotsPerMeter().x());
        image.setDotsPerMeterY(decoder.dotsPerMeter().y());
    }
    // Asked after the last row, so that trouble met anywhere in the picture is included.
    result.damage = decoder.warnings();
    if (result.damage)
        result.warnings << decoder.damageWarning(name);
    return image;
}

// The refusal of a file in a variant of its format that the decoders do not read, naming it;
// nothing when the header shows no such variant.
std::optional<ImageProblem> unreadVariant(const QString &name, const QByteArray &bytes,
                                          RasterFormat format)
{
    // Fills two texts: a full sentence for logs and the command line, and the format with the
    // variant in detail, from which an alert can build its own wording.
    const std::optional<QString> variant = PictureKinds::unreadVariant(bytes, format);
    if (!variant)
        return std::nullopt;
    ImageProblem problem =
        ImageProblem::make(ImageProblem::Kind::Unsupported,
                           QStringLiteral("%1 is a %2 file with %3, which cannot be read here")
                               .arg(name, ImageContainer::formatName(format), *variant));
    problem.detail = QStringLiteral("%1, %2").arg(ImageContainer::formatName(format), *variant);
    return problem;
}

// The orientation entries of the properties say 1 for pixels decoded upright, so that no
// reader, writer or information bar turns them a second time.
void markUpright(QVariantMap &properties)
{
    // Only entries that exist are changed; a file that states no orientation does not gain one.
    const QString key = QStringLiteral("Orientation");
    if (properties.contains(key))
        properties.insert(key, 1);
    const QString tiffKey = QStringLiteral("{TIFF}");
    // The sub-map is taken out as a copy, so the changed one has to be inserted again to take
    // effect.
    QVariantMap tiff = properties.value(tiffKey).toMap();
    if (tiff.contains(key)) {
        tiff.insert(key, 1);
        properties.insert(tiffKey, tiff);
    }
}

} // namespace

std::shared_ptr<const ImageSource> ImageSource::open(const QString &path, ImageProblem *problem)
{
    // Comes before anything is read, so that the readers' limit and the routing of libtiff's
    // messages are in place for the header as well.
    ImageLimits::configure();
    const std::optional<QByteArray> bytes =
        InputFile::read(path, ImageLimits::availableMemoryBytes(), problem);
    // The reason for a failed read has been left to InputFile::read, which was given the problem
    // pointer.
    if (!bytes)
        return nullptr;
    return fromBytes(*bytes, path, problem);
}

// The order matters: a camera raw built on the TIFF structure is first recognised as a TIFF, and
// only the second question keeps it away from the TIFF reader. Bytes with no common signature are
// offered to the codecs with their own libraries last.
std::optional<RasterFormat> ImageSource::formatOf(const QByteArray &bytes)
{
    const std::optional<RasterFormat> format = ImageContainer::sniff(bytes);
    if (!format)
        return PhotoCodecs::sniff(bytes);
    if (*format == RasterFormat::TIFF && PhotoCodecs::isCameraRaw(bytes))
        return RasterFormat::CameraRaw;
    return format;
}

// Builds the source step by step, each relying on the one before: format, walk, header, metadata,
// properties. A caller gets either a completely filled source or null. The path serves for names
// in messages; the picture comes from the bytes alone.
std::shared_ptr<const ImageSource>
ImageSource::fromBytes(const QByteArray &bytes, const QString &path, ImageProblem *problem)
{
    // The problem pointer may be null, for callers that only need to know whether it worked.
    const auto fail = [&](ImageProblem::Kind kind, const QString &message) {
        if (problem)
            *problem = ImageProblem::make(kind, message);
        return std::shared_ptr<const ImageSource>();
    };
    const QString name = InputFile::displayName(path);
    if (bytes.isEmpty())
        return fail(ImageProblem::Kind::NotAnImage, QStringLiteral("%1 is empty").arg(name));
    const std::optional<RasterFormat> format = formatOf(bytes);
    if (!format) {
        const QString formats = QStringLiteral(
            "a JPEG, PNG, TIFF, BMP, GIF, WebP, HEIF, AVIF, JPEG XL or camera raw image");
        // When the bytes are of a known other kind, the message names it; otherwise it only lists
        // what can be read.
        const std::optional<QString> kind = PictureKinds::describe(bytes);
        return fail(ImageProblem::Kind::NotAnImage,
                    kind ? QStringLiteral("%1 is %2, not %3").arg(name, *kind, formats)
                         : QStringLiteral("%1 is not %2").arg(name, formats));
    }

    std::shared_ptr<ImageSource> source(new ImageSource);
    source->m_path = path;
    source->m_bytes = bytes;
    source->m_format = *format;
    try {
        source->m_walk = ImageContainer::walk(bytes, *format);
        source->m_warnings = source->m_walk.leftOut;
        // A block whose length runs past the end hides everything after it: no decoder is
        // given the claim.
        if (!source->m_walk.damage.isEmpty())
            return fail(ImageProblem::Kind::Damaged,
                        QStringLiteral("%1 is damaged: %2").arg(name, source->m_walk.damage));
        // Only a JPEG is turned away here; for other formats the same finding is left to
        // decodeImpl, so that their properties can still be read.
        if (!source->m_walk.hasImageData && *format == RasterFormat::JPEG)
            return fail(ImageProblem::Kind::Damaged,
                        QStringLiteral("%1 holds no image data: the file ends after %2 bytes, "
                                       "before the picture begins")
                            .arg(name)
                            .arg(bytes.size()));

        // Formats with their own libraries are probed through PhotoCodecs, the rest through Qt's
        // reader. Both branches must leave a non-empty stored size, the last page's size and the
        // decoded format behind, because the steps after them use these for either kind.
        if (PhotoCodecs::decodes(*format)) {
            QString reason;
            const std::optional<PhotoCodecs::Header> header =
                PhotoCodecs::probe(bytes, *format, &reason);
            if (!header)
                return fail(ImageProblem::Kind::Damaged,
                            QStringLiteral("%1 is a %2 file whose header cannot be read (%3)")
                                .arg(name, ImageContainer::formatName(*format), reason));
            source->m_storedSize = header->size;
            source->m_lastPageSize = header->size;
            source->m_decodedFormat = header->format;
            source->m_decodingBytes = header->decodingBytes;
            // A raw in a TIFF structure keeps its own EXIF; the others carry theirs over.
            const ImageContainer::Walk carried =
                *format == RasterFormat::CameraRaw && ImageContainer::sniff(bytes)
                    ? ImageContainer::walk(bytes, RasterFormat::TIFF)
                    : ImageContainer::walk(PhotoCodecs::metadataCarrier(*header),
                                           RasterFormat::JPEG);
            // Only the metadata bytes are taken from this second walk; the image data and the
            // other findings stay those of the file's own walk.
            source->m_walk.forMetadata = carried.forMetadata;
            source->m_warnings << carried.leftOut << header->warnings;
            if (!source->m_storedSize.isValid() || source->m_storedSize.isEmpty())
                return fail(ImageProblem::Kind::Damaged,
                            QStringLiteral("%1 does not state a usable pixel size").arg(name));
        } else {
            const std::unique_ptr<QIODevice> device = source->m_walk.forDecoder.newDevice();
            const std::unique_ptr<QImageReader> reader = readerOver(device.get(), *format);
            // Asked before size(): Qt's TIFF reader counts wrongly once it has read a header.
            const int pages = *format == RasterFormat::TIFF ? reader->imageCount() : 1;
            // A variant in the header is not enough for a refusal: if the reader can still read
            // the file and state its size, opening goes on. The check stands before the general
            // one below so that the more precise reason is given.
            const std::optional<ImageProblem> variant = unreadVariant(name, bytes, *format);
            if (variant && (!reader->canRead() || !reader->size().isValid())) {
                if (problem)
                    *problem = *variant;
                return nullptr;
            }
            if (!reader->canRead())
                return fail(ImageProblem::Kind::Damaged,
                            QStringLiteral("%1 is a %2 file whose header cannot be read (%3)")
                                .arg(name, ImageContainer::formatName(*format),
                                     FileText::escaped(reader->errorString())));
            source->m_storedSize = reader->size();
            // The screen's width and height are 16-bit values at offsets 6 and 8, so ten bytes
            // must be there before they are read.
            if (*format == RasterFormat::GIF && bytes.size() >= 10) {
                // Qt's decoder paints the frames on the logical screen, whose size its size()
                // does not always give: the budget must count the screen.
                const auto le16 = [&](int at) {
                    // The low byte comes first: 0x40 followed by 0x01 is 64 + 256 = 320. The casts
                    // to uchar matter, because a plain char of 0x80 or more could be negative.
                    return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8;
                };
                // Takes the larger value in each direction, so the reader's own size is never
                // reduced.
                source->m_storedSize = source->m_storedSize.expandedTo(QSize(le16(6), le16(8)));
            }
            source->m_decodedFormat = reader->imageFormat();
            if (*format == RasterFormat::TIFF)
                if (const std::optional<CmykTiffDecoder::Layout> inks =
                        CmykTiffDecoder::layout(bytes)) {
                    source->m_decodedFormat = inks->format;
                    // The finished picture plus the decoder's working memory. At 32 bits a pixel,
                    // 4000 x 3000 pixels add 48,000,000 bytes to workingBytes. The widening to
                    // qint64 comes first, so that the product is not formed in int.
                    source->m_decodingBytes =
                        qint64(source->m_storedSize.width()) * source->m_storedSize.height() *
                            (QImage::toPixelFormat(inks->format).bitsPerPixel() / 8) +
                        inks->workingBytes;
                }
            if (!source->m_storedSize.isValid() || source->m_storedSize.isEmpty())
                return fail(ImageProblem::Kind::Damaged,
                            QStringLiteral("%1 does not state a usable pixel size").arg(name));
            source->m_lastPageSize = source->m_storedSize;
            // Page 0 is already covered by the stored size. For formats other than TIFF the count
            // is 1 and the loop does not run.
            for (int page = 1; page < std::min(pages, kMaxPages); ++page) {
                if (!reader->jumpToImage(page))
                    continue;
                // Width and height are taken over separately: a page that gives only one of them
                // leaves the other as the earlier pages set it, and a page that cannot be reached
                // changes nothing.
                const QSize size = reader->size();
                if (size.width() > 0)
                    source->m_lastPageSize.setWidth(size.width());
                if (size.height() > 0)
                    source->m_lastPageSize.setHeight(size.height());
            }
        }

        // Recorded rather than refused, so that the properties of such a file can still be shown.
        // The refusal comes from admit and decodeImpl, before any pixels are allocated.
        source->m_implausible = ImageLimits::implausibility(name, *format, source->m_storedSize,
                                                            source->m_walk, bytes.size());

        if (!source->m_walk.forMetadata.isEmpty())
            source->m_metadata = Exiv2Metadata::read(source->m_walk.forMetadata.toByteArray(),
                                                     source->m_walk.extendedXmp);
        source->m_warnings << source->m_metadata.warnings();
        // An orientation outside 1..8 leaves the member as it was, so the later tests need not
        // deal with other values.
        const auto orientation =
            source->m_metadata.exifNumber(QStringLiteral("Exif.Image.Orientation"));
        // The formats read by their own libraries decode upright already.
        if (orientation && *orientation >= 1 && *orientation <= 8 && !PhotoCodecs::decodes(*format))
            source->m_orientation = int(*orientation);
        // Has to follow the metadata and the size, since the dictionary is made from both.
        source->m_properties =
            ImagePropertiesReader::fromParts(source->m_storedSize, *format, source->m_decodedFormat,
                                             source->m_walk, source->m_metadata);
        // Matches the orientation skipped above: the picture will come out upright, so the entries
        // must not ask for another turn.
        if (PhotoCodecs::decodes(*format))
            markUpright(source->m_properties);
    } catch (const std::bad_alloc &) {
        return fail(ImageProblem::Kind::NotEnoughMemory,
                    QStringLiteral("%1 cannot be read: not enough memory").arg(name));
    }
    // Warnings are logged once, at opening, and only for a file that could be opened.
    for (const QString &warning : source->m_warnings)
        qCWarning(lcSource).noquote() << name << warning;
    return source;
}

QString ImageSource::displayName() const
{
    return InputFile::displayName(m_path);
}

// Orientations 5 to 8 include a quarter turn, which swaps the sides: 4000 x 3000 stored with
// orientation 6 is 3000 x 4000 upright.
QSize ImageSource::uprightSize() const
{
    return m_orientation >= 5 ? m_storedSize.transposed() : m_storedSize;
}

// Fills in only what the file determines. The output format, the blur and the editor's copy keep
// their defaults, for the caller to change before asking peakBytes.
ImageLimits::Work ImageSource::exportWork() const
{
    ImageLimits::Work work;
    work.size = uprightSize();
    work.decodedFormat = m_decodedFormat;
    // With orientation 1 the stored and the upright picture are the same, so no turning back has
    // to be counted.
    work.turnsBack = m_orientation != 1;
    work.sourceBytes = m_bytes.size();
    work.decodingBytes = m_decodingBytes;
    return work;
}

// Asks ahead for the later export as well, with the editor's own full-size copy on top, so that a
// photo is not opened for editing that could not be exported afterwards.
ImageLimits::Check ImageSource::admitForEditing() const
{
    ImageLimits::Work work = exportWork();
    work.editorCopy = true;
    return admit(ImageLimits::peakBytes(work), QStringLiteral("editing and exporting it"));
}

// The memory question comes first, and its refusal stands with its numbers. Only an accepted file
// is then refused for an implausible size, with message and problem replaced together so that they
// tell the same reason.
ImageLimits::Check ImageSource::admit(qint64 neededBytes, const QString &what) const
{
    ImageLimits::Check check = ImageLimits::admit(displayName(), m_storedSize, neededBytes, what);
    if (check.accepted && m_implausible) {
        check.accepted = false;
        check.problem = *m_implausible;
        check.message = m_implausible->message;
    }
    return check;
}

ImageSource::Decoded ImageSource::decode() const
{
    return decodeImpl(true, {});
}

// Leaves the pixels in the order of the file, for callers that work in the stored orientation;
// they must use the stored size with it, not uprightSize.
ImageSource::Decoded ImageSource::decodeStored() const
{
    return decodeImpl(false, {});
}

ImageSource::Decoded ImageSource::decodeScaled(QSize uprightTarget) const
{
    // The target is given upright but the decoder works on stored pixels, so its sides are swapped
    // when a quarter turn follows. With orientation 6 a target of 300 x 400 is decoded as 400 x
    // 300 and then turned to 300 x 400.
    const QSize stored = m_orientation >= 5 ? uprightTarget.transposed() : uprightTarget;
    return decodeImpl(true, stored);
}

// The one road behind all three decode methods. It refuses what the opening already found
// hopeless, picks a decoder, explains a failure, checks the size, describes a cut-off file and
// turns the picture last. An invalid storedTarget means full size; a valid one is in stored
// orientation.
ImageSource::Decoded ImageSource::decodeImpl(bool upright, QSize storedTarget) const
{
    Decoded result;
    const QString name = displayName();
    // Clears the image along with setting the problem, so that a refused picture cannot be used by
    // mistake.
    const auto fail = [&](ImageProblem::Kind kind, const QString &message) {
        result.problem = ImageProblem::make(kind, message);
        result.image = QImage();
        return result;
    };
    if (!m_walk.damage.isEmpty())
        return fail(ImageProblem::Kind::Damaged,
                    QStringLiteral("%1 is damaged: %2").arg(name, m_walk.damage));
    if (!m_walk.hasImageData)
        return fail(ImageProblem::Kind::Damaged,
                    QStringLiteral("%1 holds no image data").arg(name));
    if (m_implausible)
        return fail(m_implausible->kind, m_implausible->message);
    ImageLimits::configure();
    try {
        // A target equal to the stored size counts as no scaling, which keeps such a JPEG on the
        // row decoder with its damage reports.
        const bool scaled =
            storedTarget.isValid() && !storedTarget.isEmpty() && storedTarget != m_storedSize;
        QString error;
        Decoded byDecoder;
        // Four-component (CMYK, YCCK) JPEGs and TIFFs and the phone and camera formats have
        // decoders of their own; other JPEGs go through the row decoder, which names what
        // libjpeg worked around.
        const bool jpegInks = m_format == RasterFormat::JPEG && m_walk.jpegComponents == 4;
        // The first test is cheap and relies on the string colorModelOf gives; the decoder then
        // has the last word on whether it takes this layout. A CMYK TIFF it does not take goes to
        // Qt's reader.
        const bool tiffInks =
            m_format == RasterFormat::TIFF &&
            m_properties.value(QStringLiteral("ColorModel")) == QStringLiteral("CMYK") &&
            CmykTiffDecoder::takes(m_bytes);
        const bool ownDecoder = PhotoCodecs::decodes(m_format) || jpegInks || tiffInks;
        // Two kinds of "nothing" have to be told apart: an empty optional means the row decoder
        // was not used or does not take the file, and Qt's reader follows; a null image inside it
        // means that decoding failed, which ends here. A scaled JPEG goes to Qt's reader, which is
        // given the target size.
        const std::optional<QImage> byRows =
            m_format == RasterFormat::JPEG && !scaled && !jpegInks
                ? jpegByRows(m_walk.forDecoder, m_decodedFormat, name, byDecoder, &error)
                : std::nullopt;
        if (byRows && byRows->isNull())
            return fail(
                ImageProblem::Kind::Damaged,
                QStringLiteral("%1 could not be decoded (%2)").arg(name, FileText::escaped(error)));
        // A file that ends early is named by its shortfall below.
        if (!m_walk.endsEarly) {
            result.warnings = byDecoder.warnings;
            result.damage = byDecoder.damage;
        }
        QString reason;
        if (ownDecoder) {
            if (jpegInks)
                result.image =
                    CmykJpegDecoder::decode(m_walk.forDecoder.toByteArray(),
                                            m_metadata.iccProfile(), &result.warnings, &reason);
            else if (tiffInks)
                result.image = CmykTiffDecoder::decode(m_bytes, m_metadata.iccProfile(),
                                                       &result.warnings, &reason);
            else
                result.image = PhotoCodecs::decode(m_bytes, m_format, &reason);
            // These decoders produce the full size only, so the large picture exists first and is
            // reduced afterwards. The aspect is ignored because the result must have exactly the
            // size asked for.
            if (scaled && !result.image.isNull())
                result.image = result.image.scaled(storedTarget, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation);
        } else {
            const std::unique_ptr<QIODevice> device = m_walk.forDecoder.newDevice();
            const std::unique_ptr<QImageReader> reader = readerOver(device.get(), m_format);
            if (scaled)
                reader->setScaledSize(storedTarget);
            // Collects libtiff's errors from here to the end of the block, so it must stand before
            // the read below.
            const ImageLimits::TiffErrors tiffErrors;
            result.image = byRows ? *byRows : reader->read();
            // What libtiff reported is named: beside the reason, or as damage to a picture it
            // still made.
            const QString tiffSaid =
                tiffErrors.messages().isEmpty()
                    ? QString()
                    : QStringLiteral("the TIFF decoder: %1%2")
                          .arg(tiffErrors.messages().first(),
                               tiffErrors.messages().size() == 1
                                   ? QString()
                                   : QStringLiteral(", and %1 more errors")
                                         .arg(tiffErrors.messages().size() - 1));
            // A picture together with errors means partial damage: it is kept, with a warning that
            // quotes the first error and counts the others. With three errors the text reads "and
            // 2 more errors". Without a picture the same text becomes part of the reason below.
            if (!result.image.isNull() && !tiffSaid.isEmpty()) {
                result.damage = JpegRowDecoder::Warnings{
                    JpegRowDecoder::Warnings::Kind::DamagedData, tiffErrors.messages().first(),
                    int(tiffErrors.messages().size())};
                result.warnings << QStringLiteral("%1 is damaged: part of its image data could "
                                                  "not be read, and the decoder made up what it "
                                                  "could not read (%2)")
                                       .arg(name, tiffSaid);
            }
            reason = FileText::escaped(tiffSaid.isEmpty() ? reader->errorString()
                                                          : reader->errorString() +
                                                                QStringLiteral("; ") + tiffSaid);
        }
        if (result.image.isNull()) {
            // Told apart by trying the decoder's allocation alone: damaged data, or no memory.
            const QSize size = storedTarget.isValid() ? storedTarget : m_storedSize;
            // The trial image is a temporary and is released at the end of the statement. An
            // unknown decoded format is tried as ARGB32, four bytes a pixel.
            const bool roomForIt =
                !QImage(size, m_decodedFormat == QImage::Format_Invalid ? QImage::Format_ARGB32
                                                                        : m_decodedFormat)
                     .isNull();
            if (!roomForIt) {
                result.problem =
                    ImageLimits::notEnoughMemory(name, size, 0, QStringLiteral("decoded"));
                return result;
            }
            // Once memory is ruled out, a variant the decoders do not read explains the failure
            // better than damage, so it is asked about first.
            if (const std::optional<ImageProblem> variant =
                    unreadVariant(name, m_bytes, m_format)) {
                result.problem = *variant;
                return result;
            }
            return fail(ImageProblem::Kind::Damaged,
                        QStringLiteral("%1 could not be decoded (%2)").arg(name, reason));
        }
    } catch (const std::bad_alloc &) {
        // Drops whatever was decoded before memory ran out, so that a result with a problem
        // carries no image.
        result.image = QImage();
        result.problem =
            ImageLimits::notEnoughMemory(name, storedTarget.isValid() ? storedTarget : m_storedSize,
                                         0, QStringLiteral("decoded"));
        return result;
    }
    // What was admitted and what the mask, the layers and the writer are sized by.
    const QSize expected =
        storedTarget.isValid() && !storedTarget.isEmpty() ? storedTarget : m_storedSize;
    // Compared before turning, as both sizes are in stored orientation at this point.
    if (result.image.size() != expected)
        return fail(ImageProblem::Kind::Damaged,
                    QStringLiteral("%1 is damaged: it decodes to %2 x %3 pixels, not the %4 x %5 "
                                   "its header states")
                        .arg(name)
                        .arg(result.image.width())
                        .arg(result.image.height())
                        .arg(expected.width())
                        .arg(expected.height()));

    if (m_walk.endsEarly) {
        const int height = result.image.height();
        // Only a sequential JPEG loses whole rows at the bottom when it is cut off. The scans of a
        // progressive one each cover the picture, so a missing scan costs detail instead, and a
        // flat area at its bottom is no sign of loss.
        const int flat = m_format == RasterFormat::JPEG && !m_walk.progressive
                             ? flatRowsAtTheBottom(result.image)
                             : 0;
        // The whole picture in one flat colour means that no row arrived before the cut.
        if (flat >= height)
            return fail(ImageProblem::Kind::Damaged,
                        QStringLiteral("%1 holds no image data: the file ends after %2 bytes, "
                                       "before any row of the picture")
                            .arg(name)
                            .arg(m_bytes.size()));
        // The rows are counted in the stored picture, before any turning. With 3000 rows of which
        // 200 are flat, the warning names rows 2801 to 3000.
        result.shortfall = Shortfall{flat, height, m_walk.progressive};
        if (flat > 0)
            result.warnings << QStringLiteral("%1 is cut off after %2 bytes: rows %3 to %4 of "
                                              "%4 are missing and show as flat grey")
                                   .arg(name)
                                   .arg(m_bytes.size())
                                   .arg(height - flat + 1)
                                   .arg(height);
        else if (m_walk.progressive)
            result.warnings << QStringLiteral("%1 is cut off after %2 bytes, before its last "
                                              "scan: the picture is less detailed than stored")
                                   .arg(name)
                                   .arg(m_bytes.size());
        else
            result.warnings << QStringLiteral("%1 is cut off after %2 bytes: the end of the "
                                              "file is missing")
                                   .arg(name)
                                   .arg(m_bytes.size());
    }
    // Turning comes last, because the size check and the search for flat rows above both rely on
    // the stored orientation.
    if (upright)
        result.image = ImageOrientation::transformed(
            result.image, ImageOrientation::transformationFor(m_orientation));
    // With a ratio of 1 one image pixel is one unit for a painter, so code that draws the picture
    // can work with its pixel size.
    result.image.setDevicePixelRatio(1.0);
    return result;
}
