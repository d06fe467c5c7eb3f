#include "imagefiles/MetadataTransfer.h"

#include "imagefiles/Exiv2Metadata.h"
#include "imagefiles/MetadataPrivacyFilter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QLoggingCategory>
#include <array>
#include <exiv2/exiv2.hpp>
#include <stdexcept>
#include <string_view>

Q_LOGGING_CATEGORY(lcMetadata, "brushveil.metadata")

struct MetadataTransfer::Blocks
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
};

namespace {

// exiv2's log and its XMP toolkit are set up once for the whole program by the reading side.
void setUpExiv2()
{
    Exiv2Metadata::initialize();
}

QString warn(const QString &text)
{
    qCWarning(lcMetadata).noquote() << text;
    return text;
}

bool startsWith(const std::string &text, std::string_view prefix)
{
    return std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool contains(const std::string &text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Tags that describe the source file's own layout, not the photo; the written file has its own.
// Also the blocks exiv2 writes from its separate IPTC, XMP and ICC data, and the Photoshop
// resources, which may carry a thumbnail of the original.
constexpr std::array<std::string_view, 32> layoutTags = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.Thresholding",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.ColorMap",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGTables",
    "Exif.Image.JPEGProc",
    "Exif.Image.JPEGInterchangeFormat",
    "Exif.Image.JPEGInterchangeFormatLength",
    "Exif.Image.XMLPacket",
    "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
    "Exif.Image.InterColorProfile",
    "Exif.Image.DNGPrivateData",
};

bool isLayoutTag(const std::string &key)
{
    for (std::string_view tag : layoutTags) {
        if (key == tag)
            return true;
    }
    return false;
}

// Further images of the source: the EXIF thumbnail, extra IFDs and sub-images.
bool isEmbeddedImageGroup(const std::string &group)
{
    return group == "Thumbnail" || startsWith(group, "Image2") || startsWith(group, "Image3") ||
           startsWith(group, "SubImage") || startsWith(group, "SubThumb");
}

bool isMakerNote(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    return Exiv2::ExifTags::isMakerGroup(group) || group == "MakerNote" ||
           datum.key() == "Exif.Photo.MakerNote";
}

bool isMakerNotePreview(const Exiv2::Exifdatum &datum)
{
    if (!Exiv2::ExifTags::isMakerGroup(datum.groupName()))
        return false;
    const std::string tag = datum.tagName();
    return contains(tag, "Preview") || contains(tag, "Thumbnail") || contains(tag, "JpgFromRaw");
}

void setExifOrientation(Exiv2::ExifData &exif, int orientation)
{
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
}

QByteArray encodeThumbnail(const QImage &thumbnail)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    QImage rgb = thumbnail.convertToFormat(QImage::Format_RGB32);
    rgb.setColorSpace(QColorSpace());
    if (!writer.write(rgb))
        return {};
    return bytes;
}

struct Plan
{
    bool exif = true;
    bool makerNote = true;
    bool iptc = true;
    bool xmp = true;
    bool icc = true;
    const char *step = "";
};

// Each failed attempt leaves out one more part, from the likeliest culprit on.
constexpr std::array<Plan, 6> plans = {{
    {true, true, true, true, true, ""},
    {true, false, true, true, true, "without the maker note"},
    {false, false, true, true, true, "without the source's EXIF"},
    {false, false, false, true, true, "without EXIF and IPTC"},
    {false, false, false, false, true, "without EXIF, IPTC and XMP"},
    {false, false, false, false, false, "with the orientation only"},
}};

Exiv2::ExifData preparedExif(const Exiv2::ExifData &source, const Plan &plan,
                             const MetadataTransfer::WrittenImage &written,
                             const QByteArray &thumbnailJpeg, bool hadThumbnail)
{
    Exiv2::ExifData exif = plan.exif ? source : Exiv2::ExifData();
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string key = it->key();
        if (isLayoutTag(key) || isEmbeddedImageGroup(it->groupName()) || isMakerNotePreview(*it) ||
            (!plan.makerNote && isMakerNote(*it)))
            it = exif.erase(it);
        else
            ++it;
    }
    const bool hasOrientation =
        exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end();
    if (written.orientation != 1 || hasOrientation)
        setExifOrientation(exif, written.orientation);
    if (plan.exif && !source.empty()) {
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(written.pixelSize.width());
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(written.pixelSize.height());
        if (hadThumbnail && written.format == ImageFileFormat::JPEG && !thumbnailJpeg.isEmpty()) {
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnailJpeg.constData()),
                                   static_cast<long>(thumbnailJpeg.size()));
        }
    }
    return exif;
}

Exiv2::XmpData preparedXmp(const Exiv2::XmpData &source, const Plan &plan,
                           const MetadataTransfer::WrittenImage &written)
{
    Exiv2::XmpData xmp = plan.xmp ? source : Exiv2::XmpData();
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string key = it->key();
        // Thumbnails and page images, and digests of the EXIF values as they were.
        if (startsWith(key, "Xmp.xmp.Thumbnails") || startsWith(key, "Xmp.xmp.PageInfo") ||
            contains(key, "xmpGImg") || contains(key, "NativeDigest"))
            it = xmp.erase(it);
        else
            ++it;
    }
    const auto update = [&xmp](const char *key, int value) {
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(value);
    };
    update("Xmp.tiff.Orientation", written.orientation);
    update("Xmp.tiff.ImageWidth", written.pixelSize.width());
    update("Xmp.tiff.ImageLength", written.pixelSize.height());
    update("Xmp.exif.PixelXDimension", written.pixelSize.width());
    update("Xmp.exif.PixelYDimension", written.pixelSize.height());
    return xmp;
}

// The result may carry no image but the written one and the thumbnail made from it.
void checkNoForeignPreview(const Exiv2::byte *data, long size,
                           const MetadataTransfer::WrittenImage &written, long thumbnailSize)
{
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(data, size));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (!image.get())
        throw std::runtime_error("the written image cannot be read back");
    image->readMetadata();
    Exiv2::PreviewManager previews(*image);
    for (const Exiv2::PreviewProperties &preview : previews.getPreviewProperties()) {
        const bool isThumbnail = thumbnailSize > 0 && preview.size_ == thumbnailSize;
        const bool isWrittenImage =
            preview.width_ == static_cast<uint32_t>(written.pixelSize.width()) &&
            preview.height_ == static_cast<uint32_t>(written.pixelSize.height());
        if (!isThumbnail && !isWrittenImage)
            throw std::runtime_error("an embedded preview of the source would remain");
    }
}

} // namespace

MetadataTransfer MetadataTransfer::fromFile(const QString &path)
{
    setUpExiv2();
    MetadataTransfer transfer;
    auto blocks = std::make_shared<Blocks>();
    if (!QFile::exists(path)) {
        transfer.m_warnings << warn(QStringLiteral("No metadata: %1 does not exist").arg(path));
        return transfer;
    }
    try {
        // A file IO of our own: a path is never taken for a web address.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) {
            transfer.m_warnings << warn(
                QStringLiteral("No metadata: unknown format of %1").arg(path));
            return transfer;
        }
        try {
            image->readMetadata();
        } catch (const std::exception &error) {
            // Keep what was decoded before the fault.
            transfer.m_warnings << warn(QStringLiteral("Metadata of %1 only partly read: %2")
                                            .arg(path, QString::fromLocal8Bit(error.what())));
        }
        blocks->exif = image->exifData();
        blocks->iptc = image->iptcData();
        blocks->xmp = image->xmpData();
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf *icc = image->iccProfile();
            blocks->icc = QByteArray(reinterpret_cast<const char *>(icc->pData_), icc->size_);
        }
    } catch (const std::exception &error) {
        transfer.m_warnings << warn(QStringLiteral("Metadata of %1 not read: %2")
                                        .arg(path, QString::fromLocal8Bit(error.what())));
    }
    // An ICC profile describes the pixels; the written pixels are always RGB, so a grey or CMYK
    // profile would misdescribe them.
    if (!blocks->icc.isEmpty() && (blocks->icc.size() < 132 || blocks->icc.mid(16, 4) != "RGB ")) {
        transfer.m_warnings << warn(
            QStringLiteral("ICC profile of %1 left out: not an RGB profile").arg(path));
        blocks->icc.clear();
    }
    transfer.m_blocks = std::move(blocks);
    return transfer;
}

bool MetadataTransfer::isEmpty() const
{
    return !m_blocks || (m_blocks->exif.empty() && m_blocks->iptc.empty() &&
                         m_blocks->xmp.empty() && m_blocks->icc.isEmpty());
}

bool MetadataTransfer::hasExifThumbnail() const
{
    if (!m_blocks)
        return false;
    for (const Exiv2::Exifdatum &datum : m_blocks->exif) {
        if (datum.groupName() == "Thumbnail")
            return true;
    }
    return false;
}

int MetadataTransfer::exifOrientation() const
{
    if (!m_blocks)
        return 0;
    const auto it = m_blocks->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == m_blocks->exif.end() || it->count() == 0)
        return 0;
    return static_cast<int>(it->toLong());
}

QByteArray MetadataTransfer::iccProfile() const
{
    return m_blocks ? m_blocks->icc : QByteArray();
}

QImage MetadataTransfer::thumbnailFor(const QImage &image)
{
    if (image.isNull())
        return {};
    const QSize size = image.size().scaled(160, 160, Qt::KeepAspectRatio);
    // A quick step down first keeps the smooth pass cheap on large photos.
    QImage small = image;
    if (image.width() > 4 * size.width() && image.height() > 4 * size.height())
        small = image.scaled(size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return small.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

MetadataTransfer::Outcome MetadataTransfer::writeInto(QByteArray &encoded,
                                                      const WrittenImage &written) const
{
    Outcome outcome;
    if (!ImageFileFormats::carriesMetadata(written.format)) {
        outcome.orientationWritten = written.orientation == 1;
        return outcome;
    }
    if (isEmpty() && written.orientation == 1) {
        outcome.orientationWritten = true;
        return outcome;
    }
    setUpExiv2();
    static const Blocks noBlocks;
    const Blocks &blocks = m_blocks ? *m_blocks : noBlocks;
    const bool hadThumbnail = hasExifThumbnail();
    const QByteArray thumbnailJpeg = (hadThumbnail && written.format == ImageFileFormat::JPEG)
                                         ? encodeThumbnail(written.thumbnail)
                                         : QByteArray();

    for (const Plan &plan : plans) {
        try {
            Exiv2::BasicIo::AutoPtr io(
                new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte *>(encoded.constData()),
                                 static_cast<long>(encoded.size())));
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
            if (!image.get())
                throw std::runtime_error("the encoded image is not recognised");
            Exiv2::ExifData exif =
                preparedExif(blocks.exif, plan, written, thumbnailJpeg, hadThumbnail);
            Exiv2::IptcData iptc = plan.iptc ? blocks.iptc : Exiv2::IptcData();
            Exiv2::XmpData xmp = preparedXmp(blocks.xmp, plan, written);
            MetadataPrivacyFilter::apply(written.privacy, exif, iptc, xmp);
            image->setExifData(exif);
            image->setIptcData(iptc);
            image->setXmpData(xmp);
            if (plan.icc && !blocks.icc.isEmpty()) {
                Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte *>(blocks.icc.constData()),
                                   static_cast<long>(blocks.icc.size()));
                image->setIccProfile(icc, true);
            }
            image->writeMetadata();

            Exiv2::BasicIo &result = image->io();
            result.open();
            const long size = result.size();
            const Exiv2::byte *data = result.mmap(false);
            checkNoForeignPreview(data, size, written, static_cast<long>(thumbnailJpeg.size()));
            // Once the memory IO holds its own buffer the plain encoding can go first, so that
            // two large copies at most exist at a time.
            const auto *plain = reinterpret_cast<const Exiv2::byte *>(encoded.constData());
            if (data < plain || data >= plain + encoded.size())
                encoded = QByteArray();
            encoded = QByteArray(reinterpret_cast<const char *>(data), size);
            result.munmap();
            result.close();
            outcome.orientationWritten = true;
            return outcome;
        } catch (const std::exception &error) {
            const QString next =
                &plan == &plans.back()
                    ? QStringLiteral("written without metadata")
                    : QStringLiteral("trying again %1").arg(QLatin1String((&plan + 1)->step));
            outcome.warnings << warn(QStringLiteral("Metadata not written (%1): %2; %3")
                                         .arg(ImageFileFormats::formatName(written.format),
                                              QString::fromLocal8Bit(error.what()), next));
        }
    }
    outcome.orientationWritten = written.orientation == 1;
    return outcome;
}
