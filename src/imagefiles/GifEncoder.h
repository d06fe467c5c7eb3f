#pragma once

#include "imagefiles/LzwEncoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A single-frame GIF: a palette of up to 256 colours made from a sample of the rows (a few
// runs of neighbouring rows spread evenly over the picture), then the whole picture mapped
// onto it with serpentine Floyd-Steinberg dithering (exact nearest colours) and
// LZW-compressed, both in strips of rows on all cores. Strips are dithered and compressed apart
// (the dictionary restarts at each), so the bytes depend on the picture only, never on the
// thread count. Pixels under half opacity become the one transparent colour.
namespace GifEncoder {

// threads <= 0: one per core. Returns the GIF, or an empty array with *errorString set.
// `orientation`: the picture written is `image` as this EXIF orientation entry shows it, turned
// as its rows are read.
QByteArray encode(const QImage &image, int threads = 0, QString *errorString = nullptr,
                  int orientation = 1);

// The rows the palette of a picture of `size` is made from, in order. They come in a few
// runs, so that a picture made in bands has only the bands holding them to make first.
std::vector<int> paletteRows(QSize size);

// The GIF of a picture made row by row: the palette from its paletteRows(), then each strip
// mapped and compressed as soon as its rows exist, so that no full-size copy of the picture is
// held; encode() then writes what the function above writes for the same picture.
class StripStore
{
public:
    // A picture of `size` whose rows come in `format`.
    StripStore(QSize size, QImage::Format format);

    // Every strip of a whole picture (as `orientation` shows it) made on all cores, so that the
    // picture can go before encode() puts the file together. Nothing, with *errorString set,
    // when it cannot be a GIF.
    static std::optional<StripStore> fromPicture(const QImage &image, int threads = 0,
                                                 QString *errorString = nullptr,
                                                 int orientation = 1);

    // sampleRows[i] is row paletteRows(size)[i] of the picture. False, with *errorString set,
    // when no palette could be made.
    bool makePalette(const uchar *const *sampleRows, qsizetype bytesPerLine,
                     QString *errorString = nullptr);

    int rowsPerStrip() const;
    int strips() const;

    // What one thread maps strips with, its buffers kept from strip to strip.
    struct Scratch
    {
        std::vector<uchar> line;
        std::vector<int> errors[2];
        std::vector<uchar> indices;
        LzwEncoder lzw;
    };

    // Strip `strip` from its rows: rows[i] is row strip * rowsPerStrip() + i of the picture.
    // Distinct strips may be made on several threads at once, each with its own scratch.
    void compress(int strip, const uchar *const *rows, qsizetype bytesPerLine, Scratch &scratch);

    // Every strip must have been made; the strips are given up as the file takes them.
    QByteArray encode(QString *errorString = nullptr);

    // Writes bytes at their place in a file, from any thread; false once writing failed.
    using WriteAt = std::function<bool(qint64 offset, const void *data, size_t size)>;
    // Once the palette is made, before the first strip: the file's head is written through
    // `writeAt`, then each strip's data as soon as it and every strip before it are made, so
    // that only the strips waiting for an earlier one are held. False with *errorString set.
    bool streamInto(WriteAt writeAt, QString *errorString = nullptr);
    // Once every strip is made: the end of the file. False with *errorString set.
    bool finishStream(QString *errorString = nullptr);
    // The most compressed bytes that waited for an earlier strip at once.
    size_t mostBytesWaiting() const;

    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace GifEncoder
