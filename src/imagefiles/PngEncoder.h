#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QColorSpace;

// PNG on all cores: the picture is cut into strips of rows, each filtered (the filter chosen
// per row) and deflated apart with the data before it as its dictionary, and the strips are
// joined into one zlib stream. The bytes depend on the picture only, never on the thread
// count. 16-bit pictures are written with 16 bits per sample; the ICC profile the image carries
// is embedded rebuilt (IccRebuild).
namespace PngEncoder {

// The deflate level, chosen by measurement on photos (see bench/imagefiles).
constexpr int deflateLevel = 4;

// threads <= 0: one per core. Returns the PNG, or an empty array with *errorString set.
// `orientation`: the picture written is `image` as this EXIF orientation entry shows it, turned
// as its rows are read.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr,
                  int level = deflateLevel, int orientation = 1);

// The strips of a picture made row by row, each filtered and deflated as soon as its rows (and
// the rows before it that it reads) exist, so that no full-size copy of the picture is held:
// encode() then writes what the function above writes for the same picture at the same level.
// Copies share the strips.
class StripStore
{
public:
    struct Strip
    {
        std::vector<uchar> chunk; // the whole IDAT chunk: length, type, data, CRC
        unsigned long adler = 1;
        size_t rawSize = 0;
        bool ok = true;
    };
    // What one thread compresses strips with, its buffers kept from strip to strip.
    struct Scratch
    {
        std::vector<uchar> raw[2];
        std::vector<uchar> filtered;
        std::vector<uchar> zeros;
        Strip strip;
    };

    // A picture of `size` whose rows come in `format`.
    StripStore(QSize size, QImage::Format format, int level = deflateLevel);

    int rowsPerStrip() const;
    int strips() const;
    // The rows before strip `strip` that it reads.
    int rowsBefore(int strip) const;

    // Strip `strip` from its rows: rows[i] is row strip * rowsPerStrip() - rowsBefore(strip) + i
    // of the picture, up to the strip's last row. Distinct strips may be compressed on several
    // threads at once, each with its own scratch.
    void compress(int strip, const uchar *const *rows, qsizetype bytesPerLine, Scratch &scratch);

    // Every strip must have been compressed.
    QByteArray encode(QSize dotsPerMeter, const QColorSpace &colorSpace,
                      QString *errorString = nullptr) const;

    // The file up to its first pixel data, as encode() writes it.
    QByteArray head(QSize dotsPerMeter, const QColorSpace &colorSpace) const;
    // A file of `head` (which metadata may have joined) and no pixel data: what the metadata's
    // writing sees of a file whose pixels are still to come.
    static QByteArray sample(const QByteArray &head);

    // Writes bytes at their place in a file, from any thread; false once writing failed.
    using WriteAt = std::function<bool(qint64 offset, const void *data, size_t size)>;
    // Before the first strip, the file's head (`headBytes` long) written already: the rest of
    // the file is then written through `writeAt`, each strip as soon as it and every strip
    // before it are compressed, so that only the strips waiting for an earlier one are held.
    void streamInto(WriteAt writeAt, qint64 headBytes);
    // Once every strip is compressed: the end of the file. False with *errorString set.
    bool finishStream(QString *errorString = nullptr);
    // The most compressed bytes that waited for an earlier strip at once.
    size_t mostBytesWaiting() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace PngEncoder
