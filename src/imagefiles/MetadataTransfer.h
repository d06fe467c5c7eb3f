#pragma once

#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/MetadataPrivacy.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

// A source photo's EXIF, IPTC, XMP and ICC profile, held in memory, and their transfer into an
// encoded JPEG, TIFF or PNG. Works on memory only, so the source may be the file that is then
// replaced. Metadata problems never cost the pixels: what cannot be read or written is left out
// and named in the warnings (also logged under "brushveil.metadata").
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
    };

    struct Outcome
    {
        bool orientationWritten = false; // false only when no metadata at all could be added
        QStringList warnings;
    };

    MetadataTransfer() = default;

    // Reads what can be read; a missing or unreadable file gives an empty transfer.
    static MetadataTransfer fromFile(const QString &path);

    bool isEmpty() const;
    bool hasExifThumbnail() const;
    int exifOrientation() const; // 0 when the EXIF block has none
    QByteArray iccProfile() const;
    const QStringList &warnings() const { return m_warnings; }

    // Adds the metadata to `encoded` in place. The orientation entry is written whenever it is
    // not 1, even when the source had no EXIF; the pixel-dimension tags follow pixelSize; no
    // embedded preview of the source survives (the EXIF thumbnail of a JPEG is made anew from
    // `thumbnail`). BMP and GIF are left as they are.
    Outcome writeInto(QByteArray &encoded, const WrittenImage &written) const;

    // The small copy a regenerated EXIF thumbnail is made from (at most 160 x 160).
    static QImage thumbnailFor(const QImage &image);

private:
    struct Blocks;
    std::shared_ptr<const Blocks> m_blocks;
    QStringList m_warnings;
};
