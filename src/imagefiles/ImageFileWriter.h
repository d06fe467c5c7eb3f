#pragma once

#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageWriteResult.h"
#include "imagefiles/MetadataPrivacy.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class ImageSource;

// What the writing stage of an export reads: the formats offered in the save panel, the
// extension the user accepted, the JPEG quality, and the source photo.
struct ImageExportContext
{
    QStringList arrformatsSupportedByIM = {QStringLiteral("jpeg"), QStringLiteral("tiff"),
                                           QStringLiteral("bmp"), QStringLiteral("gif"),
                                           QStringLiteral("png")};
    QString fileTypeToExportImage;    // extension of the accepted path, as typed
    float sliderExportQuality = 0.9f; // 0.0 "LOW" to 1.0 "HIGH"
    QString sourceFilePath;           // the loaded photo
    QString sourceFileExtension;
    std::optional<QVariantMap> metaInfoDict; // none: written upright without metadata
    MetadataPrivacy privacy = MetadataPrivacy::KeepAll;
    // Face and person metadata (image regions, the names of the people shown) is left out of an
    // export in which anything is painted, unless the user keeps it. Whoever knows the mask says
    // whether anything is painted; not knowing counts as painted.
    bool keepPeople = false;
    bool anythingPainted = true;
    // Set by callers that write under a name of their own making (a temporary file later moved
    // into place): this format, and the path as given.
    std::optional<ImageFileFormat> format;
    // The reading of the source the export was rendered from: its pixel size and metadata are
    // taken from it. Null: the source file is opened once when its metadata is needed.
    std::shared_ptr<const ImageSource> source;
};

// The last stage of an export: bring the rendered, upright picture to the source's pixel size,
// turn it back into the source's stored orientation where the format keeps one, and write it
// with the source's metadata. Runs on any thread; touches no shared state.
class ImageFileWriter
{
public:
    // Matches the pixel size, restores the stored orientation and writes to path, in the format
    // its extension names in any letter case; any other name gets ".jpg" appended and JPEG
    // content (ImageFileFormats::exportTarget), unless context.format is set. The result names
    // the file.
    static ImageWriteResult saveDenoisedImageInDirectoryPath(const QString &path,
                                                             const QImage &filteredImage,
                                                             const ImageExportContext &context);

    // Writes ImageRef in the format at `index` of the offered list (JPEG outside it), with the
    // source's metadata where the format carries it. `orientation` is the orientation entry that
    // shows ImageRef upright. Encoding and metadata happen in memory, then one safe write.
    static ImageWriteResult saveImageInSelectedFormat(qint64 index, const QString &FilePath,
                                                      QImage ImageRef,
                                                      const ImageExportContext &context,
                                                      int orientation = 1);
    static ImageWriteResult saveImageInFormat(ImageFileFormat format, const QString &FilePath,
                                              QImage ImageRef, const ImageExportContext &context,
                                              int orientation = 1);

    // The source's pixel size as seen upright: its first image (the one that was rendered),
    // with width and height swapped when its orientation turns it by a quarter. Invalid when
    // the source cannot be read.
    static QSize sourcePixelSize(const ImageExportContext &context);

    // The resolution written with the pixels: the source's, else 72 dots per inch.
    static QPointF outputDpi(const ImageExportContext &context);
    // The density the encoders write: outputDpi in dots per metre, or the source's aspect
    // without unit (PixelAspect) when it states only that.
    static QSize outputDotsPerMeter(const ImageExportContext &context);

    // The image scaled to targetSize when their sizes differ (an invalid target changes nothing).
    static QImage matchPixelSize(const QImage &image, QSize targetSize);

    // The "Orientation" entry of a property dictionary; 0 when absent.
    static int orientationOf(const QVariantMap &metaInfoDict);

    // The orientation entry the file gets for an upright rendering: the source's where the
    // format keeps a stored layout (the pixels then go back into it), else 1.
    static int writtenOrientation(ImageFileFormat format, const ImageExportContext &context);

    // The pixels view an encoder is given: the source's resolution, no reader texts.
    static QImage encoderView(const QImage &image, const ImageExportContext &context);

    // What the writing after the encoding needs to know of the encoded pixels.
    struct Encoded
    {
        QByteArray bytes; // empty for a TIFF made by encodeTiff
        // A TIFF is encoded with its metadata, given as a TIFF structure (TiffEncoder::encode),
        // or nothing; returns the file, or nothing with *error set.
        std::function<QByteArray(const QByteArray &metadata, QString *error)> encodeTiff;
        bool bigTiff = false; // a BigTIFF, which gets its metadata added afterwards
        QSize pixelSize;
        int orientation = 1; // the entry that shows the encoded pixels upright
        // The written pixels made small (MetadataTransfer::thumbnailFor): a JPEG's new EXIF
        // thumbnail, asked for when its source had one.
        std::function<QImage()> thumbnail;
    };
    // Adds the source's metadata to the encoded file where the format carries it (a JPEG's and a
    // TIFF's in the same pass as the file), then writes it safely. When no orientation entry at all
    // could be written, `uprightAgain` gives the file with upright pixels instead; without it the
    // write fails, saying so.
    static ImageWriteResult writeEncodedFile(ImageFileFormat format, const QString &FilePath,
                                             Encoded encoded, const ImageExportContext &context,
                                             std::function<QByteArray()> uprightAgain);

    // The file writeEncodedFile() writes, not yet written: the parts to write one after the
    // other with the metadata's warnings and notices, or why there is no file.
    struct WithMetadata
    {
        QList<QByteArray> parts;
        QByteArray encoding; // what the parts may view
        QStringList warnings;
        MetadataTransferNotices notices;
        std::optional<ImageWriteResult> failure;
    };
    static WithMetadata withMetadata(ImageFileFormat format, Encoded encoded,
                                     const ImageExportContext &context,
                                     std::function<QByteArray()> uprightAgain);

private:
    static ImageWriteResult writeEncoded(ImageFileFormat format, const QString &FilePath,
                                         QImage ImageRef, const ImageExportContext &context,
                                         int orientation);
};
