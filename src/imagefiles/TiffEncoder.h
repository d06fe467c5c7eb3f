#pragma once

#include "imagefiles/LzwEncoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QColorSpace;

// TIFF through libtiff: RGB or RGBA (unassociated alpha), LZW with the horizontal predictor,
// strips compressed on all cores and handed to libtiff as they are, the metadata written in
// the same pass. 16-bit pictures keep 16
// bits per sample; the ICC profile the image carries is embedded rebuilt (IccRebuild). The bytes
// depend on the picture only, never on the thread count.
namespace TiffEncoder {

// threads <= 0: one per core. Returns the TIFF, or an empty array with *errorString set.
//
// `metadata`, when given, is the file's metadata as a little-endian TIFF structure without
// pixels of its own (what exiv2 makes of EXIF, GPS, IPTC, XMP and the ICC profile): its bytes
// open the file, where every offset in it (sub-directories, a maker note) holds as it is, and
// the entries of its first directory join the picture's own in the file's first directory. The
// picture's colour profile is then the one the metadata holds, if any.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr,
                  const QByteArray &metadata = {});

// Whether `metadata` is a structure encode() takes.
bool takesMetadata(const QByteArray &metadata);

// Whether the picture needs a BigTIFF, which takes no metadata structure.
bool needsBigTiff(const QImage &image);

// A one-pixel file with `metadata` as encode() writes it (a BigTIFF without any): what the
// metadata's writing sees of a file whose pixels are still to come.
QByteArray sample(bool big, const QByteArray &metadata = {}, QString *errorString = nullptr);

// The strips of a picture made row by row, each compressed as soon as its rows exist, so that
// no full-size copy of the picture is held: encode() then writes what the function above
// writes for the same picture. Copies share the strips.
class StripStore
{
public:
    // A picture of `size` whose rows come in `format`.
    StripStore(QSize size, QImage::Format format);

    int rowsPerStrip() const;
    int strips() const;
    bool isBig() const;

    // What one thread compresses strips with, its buffers kept from strip to strip.
    struct Scratch
    {
        LzwEncoder lzw;
        std::vector<uchar> raw;
        std::vector<uchar> out;
    };

    // Strip `strip` from its rows: rows[i] is row strip * rowsPerStrip() + i of the picture.
    // Distinct strips may be compressed on several threads at once, each with its own scratch.
    void compress(int strip, const uchar *const *rows, qsizetype bytesPerLine, Scratch &scratch);

    // Every strip must have been compressed.
    QByteArray encode(QSize dotsPerMeter, const QColorSpace &colorSpace,
                      QString *errorString = nullptr, const QByteArray &metadata = {}) const;

    // Writes bytes at their place in a file, from any thread; false once writing failed.
    using WriteAt = std::function<bool(qint64 offset, const void *data, size_t size)>;
    // Before the first strip: the file is then written through `writeAt` as encode() would make
    // it, each strip as soon as it and every strip before it are compressed, so that only the
    // strips waiting for an earlier one are held, beside the header over `metadata` and the
    // directory. False with *errorString set.
    bool streamInto(WriteAt writeAt, QSize dotsPerMeter, const QColorSpace &colorSpace,
                    const QByteArray &metadata, QString *errorString = nullptr);
    // Once every strip is compressed: the rest of the file. False with *errorString set.
    bool finishStream(QString *errorString = nullptr);
    // The most compressed bytes that waited for an earlier strip at once.
    size_t mostBytesWaiting() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace TiffEncoder
