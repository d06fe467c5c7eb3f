#pragma once

#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/MetadataPrivacy.h"
#include "imagefiles/MetadataTransferNotice.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct Exiv2Blocks;
class ImageSource;

// A source photo's metadata, carried into an encoded JPEG, TIFF or PNG by allowlist: only the
// entries this program knows go across (the standard EXIF and GPS tags, a maker note exiv2 can
// parse without its previews, the IPTC application records but their previews, XMP of known
// namespaces without image-bearing properties, an RGB ICC profile rebuilt from its colour
// alone: IccRebuild), each free-form value only within the bounds of MetadataTransferBounds, the
// EXIF thumbnail is made anew from the written pixels, and any entry that holds a picture of its
// own is left out. Face regions and the names of the people shown go unless kept
// (WrittenImage::withoutPeople). After writing, every metadata block of the result is searched for
// pictures (EmbeddedImageScan); a part that still holds one is left out and the rest written again,
// so no copy of the unaltered photo leaves in an export. A JPEG's and a TIFF's metadata is written
// in the same pass as the file (writeJpeg, writeTiff); a PNG's is added to its encoding. Metadata
// problems never cost the pixels: what cannot be written is left out alone and named in the
// warnings (also logged under "brushveil.metadata"). Works on memory only, so the source may be the
// file that is then replaced.
class MetadataTransfer
{
public:
    // What the metadata must describe: the pixels as they are written.
    struct WrittenImage
    {
        ImageFileFormat format = ImageFileFormat::JPEG;
        QSize pixelSize;
        int orientation = 1; // the entry that shows the written pixels upright
        QImage thumbnail;    // the written pixels made small (thumbnailFor), or null
        MetadataPrivacy privacy = MetadataPrivacy::KeepAll; // applied last
        bool withoutPeople = false; // face regions and the names of the people shown go
    };

    struct Outcome
    {
        bool orientationWritten = false; // false only when no metadata at all could be added
        bool encodingFailed = false;     // writeTiff: the encoder gave nothing
        QStringList warnings;
        MetadataTransferNotices notices; // what was left out by design, for the user
    };

    MetadataTransfer() = default;

    // The metadata of a reading already made.
    static MetadataTransfer fromSource(const ImageSource &source);
    // Opens the file once; a missing or unreadable file gives an empty transfer.
    static MetadataTransfer fromFile(const QString &path);

    bool isEmpty() const;
    bool hasExifThumbnail() const;
    int exifOrientation() const;   // 0 when the EXIF block has none
    QByteArray iccProfile() const; // as it is written: rebuilt, RGB only
    const QStringList &warnings() const { return m_warnings; }

    // Adds the metadata to `encoded` in place. The orientation entry is written whenever it is
    // not 1, even when the source had no EXIF; the pixel-dimension tags follow pixelSize; the
    // EXIF thumbnail of a JPEG is made anew from `thumbnail`. A JPEG's XMP larger than one
    // segment is written as extended XMP. BMP and GIF are left as they are.
    Outcome writeInto(QByteArray &encoded, const WrittenImage &written) const;

    // The JPEG `encoded` with the metadata, as the parts to write one after the other
    // (SafeFileWriter): the segments are made from the metadata alone and go right after the
    // header, in place of the encoder's colour profile, so the encoded picture is neither
    // rewritten nor copied. The search for pictures runs over the parts as they are written.
    // The parts view `encoded`, which must outlive them; without metadata it is the one part.
    Outcome writeJpeg(const QByteArray &encoded, const WrittenImage &written,
                      QList<QByteArray> *parts) const;

    // A TIFF encoded with its metadata in the same pass: `encode` gets the metadata as a TIFF
    // structure (TiffEncoder::encode), or nothing for a file without any, and returns the file,
    // or nothing when the encoder failed (Outcome::encodingFailed). It is called once more only
    // when a written file held a picture after all. When no orientation entry could be written
    // the file stays empty.
    using TiffEncoding = std::function<QByteArray(const QByteArray &metadata)>;
    Outcome writeTiff(const TiffEncoding &encode, const WrittenImage &written,
                      QByteArray *file) const;

    // The small copy a regenerated EXIF thumbnail is made from (at most 160 x 160, each pixel the
    // average of the block it covers: ThumbnailMaker, which makes it from bands too).
    static QImage thumbnailFor(const QImage &image);

private:
    std::shared_ptr<const Exiv2Blocks> m_blocks;
    QStringList m_warnings;
};
