#pragma once

#include "imagefiles/ImageFileFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The second line behind the bounds on what metadata may carry (MetadataTransferBounds): every
// metadata block of an encoded file is searched for images of their own (JPEG, PNG or TIFF
// pictures, as raw bytes, base64 text or hexadecimal text, inside compressed chunks too), and
// every entry a copied block keeps is searched the same way before it is written. A signature
// counts only when what follows it decodes to a picture.
namespace EmbeddedImageScan {

// Where in a file a picture was found: which part of the metadata holds it.
enum class Part
{
    Exif, // the EXIF block with its maker note
    Xmp,
    Iptc,
    Icc,
    Other, // comments, unknown blocks, data after the end of the picture, further pages
};

struct Finding
{
    Part part = Part::Other;
    QString what; // "a JPEG image at byte 2144 of the XMP block"
};

// A description of the first picture in `bytes` ("a base64 JPEG image at byte 12"), skipping
// one that equals `allowed` (the thumbnail made from the written pixels); nothing when there
// is none.
std::optional<QString> findImage(const QByteArray &bytes, const QByteArray &allowed = {});

// Every picture in the metadata of an encoded JPEG, PNG or TIFF file (BMP and GIF carry no
// metadata and give nothing). `allowedThumbnail` is the EXIF thumbnail the writer made.
QList<Finding> scan(const QByteArray &file, ImageFileFormat format,
                    const QByteArray &allowedThumbnail = {});
// The same for a file written in parts one after the other (SafeFileWriter); a JPEG's parts are
// searched without joining them when each starts a segment.
QList<Finding> scan(const QList<QByteArray> &parts, ImageFileFormat format,
                    const QByteArray &allowedThumbnail = {});

QString partName(Part part);

} // namespace EmbeddedImageScan
