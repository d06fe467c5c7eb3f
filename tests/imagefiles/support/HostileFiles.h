#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Small generated files for each hostile case: headers that state huge sizes over a few bytes,
// lying chunk lengths, files that are not raster images, cut-off files, and photos that hide an
// unblurred copy of themselves in their metadata.
namespace HostileFiles {

// A photo-like picture with detail at the scale the blur removes: blocks of random colour.
QImage detailedPhoto(QSize size, quint32 seed = 7);

QByteArray jpegOf(const QImage &image, int quality = 85);
QByteArray pngOf(const QImage &image);

// A JPEG whose frame header states `size` over a few bytes of scan data.
QByteArray jpegStatingSize(QSize size);
// A one-channel (grey) PNG stating `size` over a few bytes of pixel data.
QByteArray greyPngStatingSize(QSize size);
// A vector drawing of `size`; with `href`, one that pulls in another file's pixels.
QByteArray svg(QSize size, const QString &href = {});
// A 64 x 48 PNG with a text chunk whose length field states `claimed` bytes, far more than the
// file holds, before or after the image data.
QByteArray pngWithLyingChunk(quint32 claimed, bool beforeImageData);
// A 64 x 48 PNG with the camera make "Kestrel" in EXIF and an XMP packet of about `bytes`.
QByteArray pngWithXmpOf(qsizetype bytes);
// A baseline JPEG of `image` cut after `bytes` bytes.
QByteArray cutJpeg(const QImage &image, qsizetype bytes);

// The ways an unblurred copy of a photo hides in its metadata.
enum class HiddenCopy
{
    XmpGImage,        // XMP GImage:Data, a base64 JPEG as phones write it
    IptcPreview,      // IPTC dataset 2:202 ObjectPreviewData
    MakerNotePreview, // a maker-note preview as large as the photo, in a make exiv2 parses
    UnknownMakerNote, // a maker note of an unknown make that carries a JPEG
    PrivateExifTag,   // a private EXIF tag (0xABCD) holding a JPEG
    DngOriginalRaw,   // DNG OriginalRawFileData (0xC68C) holding a JPEG
    XmpThumbnail,     // an XMP thumbnail, base64 (xmp:Thumbnails)
};
QString hiddenCopyName(HiddenCopy how);

// Writes `photo` as a JPEG, TIFF or PNG (by the extension of `path`) with ordinary camera
// metadata (make "Kestrel", a GPS position, the keyword "harbour", the XMP title "Quay", an
// EXIF thumbnail) and a copy of `photo` hidden the way `how` says.
bool writeWithHiddenCopy(const QString &path, const QImage &photo, HiddenCopy how);

bool save(const QString &path, const QByteArray &bytes);

} // namespace HostileFiles
