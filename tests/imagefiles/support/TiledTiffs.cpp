/*
 * Writes a picture as a tiled TIFF into a temporary folder and gives back the file's bytes; an
 * empty array means the file could not be created or read.
 */
#include "TiledTiffs.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <tiffio.h>
#include <vector>

namespace TiledTiffs {

QByteArray write(const QImage &image, QSize tile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tiled.tif"));
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return {};
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const int samples = grey ? 1 : 3;
    const QImage rgb = grey ? image : image.convertToFormat(QImage::Format_RGB888);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, quint32(tile.width()));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, quint32(tile.height()));
    std::vector<uchar> buffer(size_t(TIFFTileSize(tiff)));
    for (int y = 0; y < image.height(); y += tile.height())
        for (int x = 0; x < image.width(); x += tile.width()) {
            // Clears what the previous tile left, so the part of an edge tile beyond the picture
            // is zero.
            std::fill(buffer.begin(), buffer.end(), 0);
            // Rows are spaced by the tile's width, but only real pixels are copied: in a picture
            // 40 wide with tiles of 16, the tile at x = 32 takes 8 pixels a row.
            for (int r = 0; r < tile.height() && y + r < image.height(); ++r)
                std::memcpy(buffer.data() + size_t(r) * tile.width() * samples,
                            rgb.constScanLine(y + r) + size_t(x) * samples,
                            size_t(std::min(tile.width(), image.width() - x)) * samples);
            TIFFWriteTile(tiff, buffer.data(), quint32(x), quint32(y), 0, 0);
        }
    // Closing writes the directory, so the file is complete only after this. It is read before
    // `dir` goes out of scope and removes it.
    TIFFClose(tiff);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace TiledTiffs
