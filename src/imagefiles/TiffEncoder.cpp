#include "imagefiles/TiffEncoder.h"

#include "effects/ParallelWork.h"
#include "imagefiles/IccRebuild.h"
#include "imagefiles/LzwEncoder.h"
#include "imagefiles/PixelAspect.h"
#include "imagefiles/PixelRowSource.h"
#include "imagefiles/TiffFieldTypes.h"

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace TiffEncoder {

namespace {

// Raw bytes per strip. Each strip starts LZW afresh and ends on a partly used dictionary, so
// larger strips come out a little smaller (measured: 4 MB strips are smaller than the usual
// 128-row ones); a 24 MP photo still gives 18 strips to spread over the cores.
constexpr size_t stripBytes = size_t(4) << 20;
constexpr size_t maxStripBytes = size_t(16) << 20;

QByteArray fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
    return {};
}

// A growing in-memory file for libtiff.
struct MemoryFile
{
    QByteArray bytes;
    qint64 position = 0;

    static tmsize_t read(thandle_t, void *, tmsize_t) { return 0; }
    static tmsize_t write(thandle_t handle, void *data, tmsize_t size)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        const qint64 end = file->position + size;
        if (end > file->bytes.size())
            file->bytes.resize(end);
        std::memcpy(file->bytes.data() + file->position, data, size_t(size));
        file->position = end;
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        qint64 base = 0;
        if (whence == SEEK_CUR)
            base = file->position;
        else if (whence == SEEK_END)
            base = file->bytes.size();
        file->position = base + qint64(offset);
        return toff_t(file->position);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle)
    {
        return toff_t(static_cast<MemoryFile *>(handle)->bytes.size());
    }
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}
};

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// Through a view, as the container walk reads: no shared empty array in the bounds analysis.
quint16 read16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(QByteArrayView(b).data() + at);
}

quint32 read32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(QByteArrayView(b).data() + at);
}

constexpr qsizetype kEntryBytes = 12;

qsizetype directoryBytes(int entries)
{
    return 2 + qsizetype(entries) * kEntryBytes + 4;
}

// Where the first directory of a little-endian classic TIFF structure lies; 0 when it is none.
qsizetype firstDirectory(const QByteArray &b)
{
    if (b.size() < 8 || !b.startsWith(QByteArray("II*\0", 4)))
        return 0;
    const qsizetype at = read32(b, 4);
    if (at < 8 || at % 2 != 0 || at + 2 > b.size() || at + directoryBytes(read16(b, at)) > b.size())
        return 0;
    return at;
}

// The file's first directory made of the picture's (written last by libtiff) and the entries of
// the metadata structure's first directory that the picture has not, written at the end; both
// old directories are cleared, and so is the data of a metadata entry the picture overrides.
void mergeDirectories(QByteArray &file, qsizetype metadataDirectory, qsizetype metadataBytes)
{
    const qsizetype own = read32(file, 4);
    std::map<quint16, QByteArray> entries;
    const int ownCount = read16(file, own);
    for (int i = 0; i < ownCount; ++i) {
        const qsizetype entry = own + 2 + qsizetype(i) * kEntryBytes;
        entries.emplace(read16(file, entry), file.mid(entry, kEntryBytes));
    }
    const int metadataCount = read16(file, metadataDirectory);
    for (int i = 0; i < metadataCount; ++i) {
        const qsizetype entry = metadataDirectory + 2 + qsizetype(i) * kEntryBytes;
        if (entries.emplace(read16(file, entry), file.mid(entry, kEntryBytes)).second)
            continue;
        const qint64 bytes =
            qint64(read32(file, entry + 4)) * tiffTypeBytes(read16(file, entry + 2));
        const qsizetype at = read32(file, entry + 8);
        if (bytes > 4 && at >= 8 && bytes <= metadataBytes - at)
            std::memset(file.data() + at, 0, size_t(bytes));
    }
    if (file.size() % 2 != 0)
        file.append('\0');
    const qsizetype merged = file.size();
    QByteArray directory(directoryBytes(int(entries.size())), '\0');
    qToLittleEndian<quint16>(quint16(entries.size()), directory.data());
    qsizetype at = 2;
    for (const auto &[tag, entry] : entries) {
        std::memcpy(directory.data() + at, entry.constData(), size_t(kEntryBytes));
        at += kEntryBytes;
    }
    file.append(directory);
    std::memset(file.data() + own, 0, size_t(directoryBytes(ownCount)));
    std::memset(file.data() + metadataDirectory, 0, size_t(directoryBytes(metadataCount)));
    qToLittleEndian<quint32>(quint32(merged), file.data() + 4);
}

bool bigFor(size_t rowBytes, int height)
{
    // Classic TIFF addresses 4 GB; LZW of noise can exceed the raw size a little.
    return double(rowBytes) * height * 1.5 > 4.0e9;
}

template <typename Sample> void differenceRow(Sample *row, size_t samples, int channels)
{
    for (size_t i = samples; i-- > size_t(channels);)
        row[i] = Sample(row[i] - row[i - size_t(channels)]);
}

} // namespace

bool takesMetadata(const QByteArray &metadata)
{
    return firstDirectory(metadata) > 0;
}

namespace {

// How a picture of one sample layout is laid out in strips.
struct Geometry
{
    PixelRowSource::Layout layout = PixelRowSource::Layout::RGB8;
    bool deep = false;
    int channels = 3;
    bool premultiplied = true;
    PixelRowSource::Alpha alpha = PixelRowSource::Alpha::Premultiplied;
    size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    int rowsPerStrip = 1;
    int strips = 1;
    bool big = false;

    int stripEnd(int strip) const { return std::min(height, (strip + 1) * rowsPerStrip); }
};

Geometry geometryOf(const PixelRowSource &source, int width, int height)
{
    Geometry g;
    g.layout = source.keepingLayout(true);
    g.deep =
        g.layout == PixelRowSource::Layout::RGB16 || g.layout == PixelRowSource::Layout::RGBA16;
    g.channels = source.hasAlpha() ? 4 : 3;
    // 8-bit alpha is stored premultiplied, which is what readers going through libtiff's RGBA
    // interface hand out exactly; 16-bit pictures are stored as they are.
    g.premultiplied = g.deep ? source.isPremultiplied() : true;
    g.alpha =
        g.premultiplied ? PixelRowSource::Alpha::Premultiplied : PixelRowSource::Alpha::Straight;
    g.width = width;
    g.height = height;
    g.rowBytes = size_t(width) * size_t(PixelRowSource::bytesPerPixel(g.layout));
    // At least the 128 rows a strip commonly holds, within a bound on each worker's memory.
    const size_t rows =
        std::max(stripBytes / g.rowBytes, std::min<size_t>(128, maxStripBytes / g.rowBytes));
    g.rowsPerStrip = int(std::clamp<size_t>(rows, 1, size_t(height)));
    g.strips = (height + g.rowsPerStrip - 1) / g.rowsPerStrip;
    g.big = bigFor(g.rowBytes, height);
    return g;
}

// One strip, its rows fetched by `readRow(y, out)`, differenced and compressed into `out`.
template <typename ReadRow>
void compressStrip(const Geometry &g, int strip, const ReadRow &readRow, LzwEncoder &lzw,
                   std::vector<uchar> &raw, std::vector<uchar> &out)
{
    const int first = strip * g.rowsPerStrip;
    const int end = g.stripEnd(strip);
    raw.resize(size_t(end - first) * g.rowBytes);
    for (int y = first; y < end; ++y) {
        uchar *row = raw.data() + size_t(y - first) * g.rowBytes;
        readRow(y, row);
        if (g.deep)
            differenceRow(reinterpret_cast<quint16 *>(row), g.rowBytes / 2, g.channels);
        else
            differenceRow(row, g.rowBytes, g.channels);
    }
    out.clear();
    out.reserve(raw.size() / 2);
    lzw.compressTiffStrip(raw.data(), raw.size(), out);
}

// The file around the strips, which `writeStrips` hands to libtiff in order.
QByteArray writeFile(const Geometry &g, QSize dotsPerMeter, const QColorSpace &colorSpace,
                     QString *errorString, const QByteArray &metadata,
                     const std::function<bool(TIFF *)> &writeStrips)
{
    const qsizetype metadataDirectory = firstDirectory(metadata);
    if (!metadata.isEmpty() && (g.big || metadataDirectory == 0))
        return fail(errorString, QStringLiteral("TIFF encoder: the metadata cannot go in"));

    MemoryFile file;
    file.bytes.reserve(qsizetype(std::min<double>(double(g.rowBytes) * g.height * 0.6, 2.0e9)) +
                       metadata.size() + 1);
    // libtiff writes its header over the structure's and appends everything else.
    file.bytes.append(metadata);
    if (file.bytes.size() % 2 != 0)
        file.bytes.append('\0');
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen(
        "memory", g.big ? "w8" : "wl", &file, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
        MemoryFile::close, MemoryFile::size, MemoryFile::map, MemoryFile::unmap));
    if (!tiff)
        return fail(errorString, QStringLiteral("TIFF encoder could not start"));
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, quint32(g.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, quint32(g.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, g.deep ? 16 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, g.channels);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, quint32(g.rowsPerStrip));
    if (g.channels == 4) {
        const uint16_t extra[] = {g.premultiplied ? uint16_t(EXTRASAMPLE_ASSOCALPHA)
                                                  : uint16_t(EXTRASAMPLE_UNASSALPHA)};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (dotsPerMeter.width() > 0 && dotsPerMeter.height() > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dotsPerMeter.width() * 0.0254));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dotsPerMeter.height() * 0.0254));
    } else if (const auto aspect = PixelAspect::unitless(dotsPerMeter)) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(aspect->width()));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(aspect->height()));
    }
    const QByteArray icc =
        metadata.isEmpty() ? IccRebuild::forColorSpace(colorSpace) : QByteArray();
    if (!icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, quint32(icc.size()), icc.constData());
    if (!writeStrips(t))
        return fail(errorString, QStringLiteral("TIFF encoder: a strip was refused"));
    if (!TIFFWriteDirectory(t))
        return fail(errorString, QStringLiteral("TIFF encoder: the directory was refused"));
    tiff.reset();
    if (metadataDirectory > 0)
        mergeDirectories(file.bytes, metadataDirectory, metadata.size());
    return file.bytes;
}

} // namespace

bool needsBigTiff(const QImage &image)
{
    if (image.isNull())
        return false;
    const PixelRowSource source(image);
    return geometryOf(source, source.width(), source.height()).big;
}

QByteArray encode(const QImage &image, int threads, QString *errorString,
                  const QByteArray &metadata)
{
    if (image.isNull())
        return fail(errorString, QStringLiteral("No image to write"));
    const PixelRowSource source(image);
    const Geometry g = geometryOf(source, source.width(), source.height());
    const auto readRow = [&](int y, uchar *row) { source.readRow(y, g.layout, row, g.alpha); };
    // Strips are compressed in batches and handed over in order, so that only a batch of
    // compressed strips is held beside the growing file.
    const auto writeStrips = [&](TIFF *t) {
        const int workers = ParallelWork::workerCount(threads);
        const int batch = std::max(16, 4 * workers);
        std::vector<std::vector<uchar>> compressed(size_t(std::min(batch, g.strips)));
        for (int start = 0; start < g.strips; start += batch) {
            const int count = std::min(batch, g.strips - start);
            ParallelWork::run(count, threads, [&] {
                auto lzw = std::make_shared<LzwEncoder>();
                auto raw = std::make_shared<std::vector<uchar>>();
                return [&, lzw, raw](int i) {
                    compressStrip(g, start + i, readRow, *lzw, *raw, compressed[size_t(i)]);
                };
            });
            for (int i = 0; i < count; ++i) {
                std::vector<uchar> &out = compressed[size_t(i)];
                if (TIFFWriteRawStrip(t, quint32(start + i), out.data(), tmsize_t(out.size())) < 0)
                    return false;
            }
        }
        return true;
    };
    return writeFile(g, QSize(image.dotsPerMeterX(), image.dotsPerMeterY()), image.colorSpace(),
                     errorString, metadata, writeStrips);
}

struct StripStore::Private
{
    Geometry geometry;
    QImage::Format format = QImage::Format_RGB32;
    std::vector<std::vector<uchar>> strips;
};

StripStore::StripStore(QSize size, QImage::Format format) : d(std::make_shared<Private>())
{
    d->format = format;
    const QImage probe(1, 1, format);
    d->geometry = geometryOf(PixelRowSource(probe), size.width(), size.height());
    d->strips.resize(size_t(d->geometry.strips));
}

int StripStore::rowsPerStrip() const
{
    return d->geometry.rowsPerStrip;
}

int StripStore::strips() const
{
    return d->geometry.strips;
}

bool StripStore::isBig() const
{
    return d->geometry.big;
}

void StripStore::compress(int strip, const uchar *const *rows, qsizetype bytesPerLine,
                          Scratch &scratch)
{
    const Geometry &g = d->geometry;
    const int first = strip * g.rowsPerStrip;
    const auto readRow = [&](int y, uchar *row) {
        PixelRowSource::readLine(rows[y - first], g.width, bytesPerLine, d->format, g.layout, row,
                                 g.alpha);
    };
    compressStrip(g, strip, readRow, scratch.lzw, scratch.raw, scratch.out);
    // Held until the file is written: no room beyond the strip's own bytes.
    d->strips[size_t(strip)].assign(scratch.out.begin(), scratch.out.end());
}

QByteArray StripStore::encode(QSize dotsPerMeter, const QColorSpace &colorSpace,
                              QString *errorString, const QByteArray &metadata) const
{
    const auto writeStrips = [&](TIFF *t) {
        for (int i = 0; i < d->geometry.strips; ++i) {
            const std::vector<uchar> &out = d->strips[size_t(i)];
            if (TIFFWriteRawStrip(t, quint32(i), const_cast<uchar *>(out.data()),
                                  tmsize_t(out.size())) < 0)
                return false;
        }
        return true;
    };
    return writeFile(d->geometry, dotsPerMeter, colorSpace, errorString, metadata, writeStrips);
}

} // namespace TiffEncoder
