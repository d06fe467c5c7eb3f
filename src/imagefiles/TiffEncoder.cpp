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
#include <mutex>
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

bool failed(QString *errorString, const QString &text)
{
    fail(errorString, text);
    return false;
}

// Where bytes go at their places in a file, from any thread; false once writing failed.
using WriteAt = StripStore::WriteAt;

// The file libtiff writes: grown in memory, or (with a sink) only its head kept in memory (the
// header over the metadata structure), the strips passed to the sink as they come, and what
// comes after them (the directory) kept from `tailAt` on.
struct MemoryFile
{
    QByteArray bytes; // the whole file, or its head
    qint64 position = 0;
    WriteAt sink;
    qint64 tailAt = -1;
    QByteArray tail;
    qint64 end = 0;
    bool dropping = false; // a file given up: what libtiff flushes on closing goes nowhere

    static tmsize_t read(thandle_t, void *, tmsize_t) { return 0; }
    static tmsize_t write(thandle_t handle, void *data, tmsize_t size)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        const qint64 end = file->position + size;
        if (file->dropping)
            return size;
        if (!file->sink || end <= file->bytes.size()) {
            if (end > file->bytes.size())
                file->bytes.resize(end);
            std::memcpy(file->bytes.data() + file->position, data, size_t(size));
        } else if (file->position < file->bytes.size()) {
            return -1; // across the head's end: never done by libtiff
        } else if (file->tailAt >= 0 && file->position >= file->tailAt) {
            const qint64 at = file->position - file->tailAt;
            if (at + size > file->tail.size())
                file->tail.resize(at + size);
            std::memcpy(file->tail.data() + at, data, size_t(size));
        } else if (!file->sink(file->position, data, size_t(size))) {
            return -1;
        }
        file->position = end;
        file->end = std::max(file->end, end);
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        qint64 base = 0;
        if (whence == SEEK_CUR)
            base = file->position;
        else if (whence == SEEK_END)
            base = file->fileSize();
        file->position = base + qint64(offset);
        return toff_t(file->position);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle)
    {
        return toff_t(static_cast<MemoryFile *>(handle)->fileSize());
    }
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}

    qint64 fileSize() const { return sink ? std::max<qint64>(end, bytes.size()) : bytes.size(); }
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

// A file's bytes as the directories' merge reads and changes them: the head (which holds the
// header and the metadata structure) and, from `tailAt`, what was written after the strips. A
// file held whole is all head.
struct FileBytes
{
    QByteArray &head;
    QByteArray &tail;
    qsizetype tailAt = 0;

    bool whole() const { return tailAt == head.size() && tail.isEmpty(); }
    qsizetype size() const { return whole() ? head.size() : tailAt + tail.size(); }
    char *at(qsizetype offset)
    {
        return offset < head.size() ? head.data() + offset : tail.data() + (offset - tailAt);
    }
    quint16 read16(qsizetype offset) { return qFromLittleEndian<quint16>(at(offset)); }
    quint32 read32(qsizetype offset) { return qFromLittleEndian<quint32>(at(offset)); }
    void append(const QByteArray &bytes) { (whole() ? head : tail).append(bytes); }
};

// The file's first directory made of the picture's (written last by libtiff) and the entries of
// the metadata structure's first directory that the picture has not, written at the end; both
// old directories are cleared, and so is the data of a metadata entry the picture overrides.
// Only the head and the tail are read or changed.
void mergeDirectories(FileBytes file, qsizetype metadataDirectory, qsizetype metadataBytes)
{
    const qsizetype own = file.read32(4);
    std::map<quint16, QByteArray> entries;
    const int ownCount = file.read16(own);
    for (int i = 0; i < ownCount; ++i) {
        const qsizetype entry = own + 2 + qsizetype(i) * kEntryBytes;
        entries.emplace(file.read16(entry), QByteArray(file.at(entry), kEntryBytes));
    }
    const int metadataCount = file.read16(metadataDirectory);
    for (int i = 0; i < metadataCount; ++i) {
        const qsizetype entry = metadataDirectory + 2 + qsizetype(i) * kEntryBytes;
        if (entries.emplace(file.read16(entry), QByteArray(file.at(entry), kEntryBytes)).second)
            continue;
        const qint64 bytes = qint64(file.read32(entry + 4)) * tiffTypeBytes(file.read16(entry + 2));
        const qsizetype at = file.read32(entry + 8);
        if (bytes > 4 && at >= 8 && bytes <= metadataBytes - at)
            std::memset(file.at(at), 0, size_t(bytes));
    }
    if (file.size() % 2 != 0)
        file.append(QByteArray(1, '\0'));
    const qsizetype merged = file.size();
    QByteArray directory(directoryBytes(int(entries.size())), '\0');
    qToLittleEndian<quint16>(quint16(entries.size()), directory.data());
    qsizetype at = 2;
    for (const auto &[tag, entry] : entries) {
        std::memcpy(directory.data() + at, entry.constData(), size_t(kEntryBytes));
        at += kEntryBytes;
    }
    file.append(directory);
    std::memset(file.at(own), 0, size_t(directoryBytes(ownCount)));
    std::memset(file.at(metadataDirectory), 0, size_t(directoryBytes(metadataCount)));
    qToLittleEndian<quint32>(quint32(merged), file.at(4));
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

// A file being written: libtiff with the picture's fields set, the strips to come.
struct OpenFile
{
    MemoryFile file;
    std::unique_ptr<TIFF, TiffCloser> tiff;
    qsizetype metadataDirectory = 0;
    qsizetype metadataBytes = 0;

    OpenFile() = default;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    // Closed before closeFile(): the sink may be gone already.
    ~OpenFile()
    {
        file.dropping = true;
        tiff.reset();
    }
};

// The file up to its strips, into memory or (with `sink`) passed on as it is written.
std::unique_ptr<OpenFile> openFile(const Geometry &g, QSize dotsPerMeter,
                                   const QColorSpace &colorSpace, QString *errorString,
                                   const QByteArray &metadata, WriteAt sink = {})
{
    auto open = std::make_unique<OpenFile>();
    open->metadataDirectory = firstDirectory(metadata);
    open->metadataBytes = metadata.size();
    if (!metadata.isEmpty() && (g.big || open->metadataDirectory == 0)) {
        fail(errorString, QStringLiteral("TIFF encoder: the metadata cannot go in"));
        return nullptr;
    }
    MemoryFile &file = open->file;
    if (!sink)
        file.bytes.reserve(qsizetype(std::min<double>(double(g.rowBytes) * g.height * 0.6, 2.0e9)) +
                           metadata.size() + 1);
    // libtiff writes its header over the structure's and appends everything else.
    file.bytes.append(metadata);
    if (file.bytes.size() % 2 != 0)
        file.bytes.append('\0');
    if (sink) {
        // The head holds at least the header, which libtiff writes first.
        file.bytes.resize(std::max<qsizetype>(file.bytes.size(), g.big ? 16 : 8), '\0');
        file.sink = std::move(sink);
    }
    open->tiff.reset(TIFFClientOpen("memory", g.big ? "w8" : "wl", &file, MemoryFile::read,
                                    MemoryFile::write, MemoryFile::seek, MemoryFile::close,
                                    MemoryFile::size, MemoryFile::map, MemoryFile::unmap));
    if (!open->tiff) {
        fail(errorString, QStringLiteral("TIFF encoder could not start"));
        return nullptr;
    }
    TIFF *t = open->tiff.get();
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
    return open;
}

// The directory after the strips, merged with the metadata's. With a sink the head and what
// follows the strips are passed on last.
bool closeFile(OpenFile &open, QString *errorString)
{
    MemoryFile &file = open.file;
    if (file.sink)
        file.tailAt = file.fileSize();
    if (!TIFFWriteDirectory(open.tiff.get()))
        return failed(errorString, QStringLiteral("TIFF encoder: the directory was refused"));
    open.tiff.reset();
    FileBytes bytes{file.bytes, file.tail, file.sink ? file.tailAt : file.bytes.size()};
    if (open.metadataDirectory > 0)
        mergeDirectories(bytes, open.metadataDirectory, open.metadataBytes);
    if (file.sink && (!file.sink(0, file.bytes.constData(), size_t(file.bytes.size())) ||
                      !file.sink(file.tailAt, file.tail.constData(), size_t(file.tail.size()))))
        return failed(errorString, QStringLiteral("TIFF encoder: the file was refused"));
    return true;
}

// The file around the strips, which `writeStrips` hands to libtiff in order.
QByteArray writeFile(const Geometry &g, QSize dotsPerMeter, const QColorSpace &colorSpace,
                     QString *errorString, const QByteArray &metadata,
                     const std::function<bool(TIFF *)> &writeStrips)
{
    std::unique_ptr<OpenFile> open = openFile(g, dotsPerMeter, colorSpace, errorString, metadata);
    if (!open)
        return {};
    if (!writeStrips(open->tiff.get()))
        return fail(errorString, QStringLiteral("TIFF encoder: a strip was refused"));
    if (!closeFile(*open, errorString))
        return {};
    return std::move(open->file.bytes);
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

    // Streamed: the file being written, the next strip it takes and those compressed ahead of it.
    std::unique_ptr<OpenFile> open;
    std::mutex mutex;
    int next = 0;
    std::map<int, std::vector<uchar>> waiting;
    size_t waitingBytes = 0;
    size_t mostWaiting = 0;
    bool refused = false;

    // With the mutex held.
    void write(int strip, const std::vector<uchar> &bytes)
    {
        refused = refused ||
                  TIFFWriteRawStrip(open->tiff.get(), quint32(strip),
                                    const_cast<uchar *>(bytes.data()), tmsize_t(bytes.size())) < 0;
        ++next;
    }
    void deliver(int strip, const std::vector<uchar> &bytes)
    {
        std::lock_guard lock(mutex);
        if (strip != next) {
            waitingBytes += bytes.size();
            mostWaiting = std::max(mostWaiting, waitingBytes);
            waiting.emplace(strip, bytes);
            return;
        }
        write(strip, bytes);
        for (auto it = waiting.find(next); it != waiting.end(); it = waiting.find(next)) {
            write(it->first, it->second);
            waitingBytes -= it->second.size();
            waiting.erase(it);
        }
    }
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
    if (d->open) {
        d->deliver(strip, scratch.out);
        return;
    }
    // Held until the file is written: no room beyond the strip's own bytes.
    d->strips[size_t(strip)].assign(scratch.out.begin(), scratch.out.end());
}

bool StripStore::streamInto(WriteAt writeAt, QSize dotsPerMeter, const QColorSpace &colorSpace,
                            const QByteArray &metadata, QString *errorString)
{
    d->open =
        openFile(d->geometry, dotsPerMeter, colorSpace, errorString, metadata, std::move(writeAt));
    return d->open != nullptr;
}

bool StripStore::finishStream(QString *errorString)
{
    std::lock_guard lock(d->mutex);
    if (d->refused || d->next != d->geometry.strips)
        return failed(errorString, QStringLiteral("TIFF encoder: a strip was refused"));
    const bool closed = closeFile(*d->open, errorString);
    d->open.reset();
    return closed;
}

size_t StripStore::mostBytesWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->mostWaiting;
}

QByteArray sample(bool big, const QByteArray &metadata, QString *errorString)
{
    const QImage pixel(1, 1, QImage::Format_RGB32);
    const PixelRowSource source(pixel);
    Geometry g = geometryOf(source, 1, 1);
    g.big = big;
    const auto writeStrips = [&](TIFF *t) {
        LzwEncoder lzw;
        std::vector<uchar> raw;
        std::vector<uchar> out;
        compressStrip(
            g, 0, [&](int, uchar *row) { std::memset(row, 0, g.rowBytes); }, lzw, raw, out);
        return TIFFWriteRawStrip(t, 0, out.data(), tmsize_t(out.size())) >= 0;
    };
    return writeFile(g, {}, {}, errorString, metadata, writeStrips);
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
