#include "imagefiles/StreamedExport.h"

#include "effects/BandedComposition.h"
#include "effects/BlurPixels.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DeepComposition.h"
#include "effects/MaskFeather.h"
#include "effects/MaskPlane.h"
#include "effects/ParallelWork.h"
#include "imagefiles/BandWriter.h"
#include "imagefiles/BmpEncoder.h"
#include "imagefiles/ColourTransform.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/MaskRows.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/PlainPngMask.h"
#include "imagefiles/RotateWithEXIF.h"

#include <QColorSpace>
#include <QScopeGuard>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace StreamedExport {

namespace {

// Rows the decoder hands over at a time.
constexpr int kDecodeRows = 16;
// A mask file's rows inflated, or unfiltered, at a time.
constexpr int kMaskRowsAtOnce = 16;

// The orientation the written pixels are in: the stored one for a format that keeps it (the
// rendering is then written as it is made), else upright.
struct Layouts
{
    int source = 1;  // the photo's orientation: what its stored rows need to show upright
    int written = 1; // the entry the file gets
};

Layouts layoutsOf(const Job &job)
{
    return {job.source->orientation(),
            ImageFileWriter::writtenOrientation(job.target.format, job.writing)};
}

ImageProblem damaged(const ImageSource &source, const QString &why)
{
    return ImageProblem::make(
        ImageProblem::Kind::Damaged,
        QStringLiteral("%1 could not be decoded (%2)").arg(source.displayName(), why));
}

// The rows `wanted` (in order) of the composition, made ahead of the rest, into `into` (one
// row of `rowBytes` after the other): a GIF's palette is made from them before any strip can
// be mapped. A JPEG photo is decoded for them a first time, row by row through a ring of its
// own; other photos' rows are all in `photoRows` already. Without a composition the photo's
// rows are taken as they are.
bool composeRowsAhead(const std::vector<int> &wanted, const ImageSource &source, bool decodesRows,
                      const std::vector<const uchar *> &photoRows,
                      const std::vector<const uchar *> &maskRows,
                      const BandedComposition *composition, int bandHeight, int workers,
                      size_t rowBytes, std::vector<uchar> &into, ImageProblem *problem)
{
    const int height = int(photoRows.size());
    const int reach = composition ? composition->reach() : 0;
    std::vector<int> bands;
    for (const int y : wanted)
        if (bands.empty() || bands.back() != y / bandHeight)
            bands.push_back(y / bandHeight);
    std::vector<const uchar *> photo = photoRows;
    std::vector<uchar *> out(size_t(height), nullptr);
    std::vector<uchar> band(size_t(bandHeight) * rowBytes);
    into.resize(wanted.size() * rowBytes);

    PhotoRowDecoder decoder;
    std::vector<uchar> ring;
    int ringRows = 0;
    int decoded = height;
    if (decodesRows) {
        if (!decoder.start(source, composition != nullptr)) {
            *problem = damaged(source, decoder.errorString());
            return false;
        }
        ringRows = std::min(height, 2 * reach + bandHeight + kDecodeRows);
        ring.resize(size_t(ringRows) * rowBytes);
        decoded = 0;
    }
    size_t next = 0;
    for (const int index : bands) {
        const int y0 = index * bandHeight;
        const int y1 = std::min(height, y0 + bandHeight);
        // The rows the band's tiles read; earlier slots of the ring are done with.
        const int needed = std::min(height, y1 + reach);
        while (decoded < needed) {
            const int count = std::min(kDecodeRows, height - decoded);
            uchar *rows[kDecodeRows];
            for (int i = 0; i < count; ++i)
                rows[i] = ring.data() + size_t((decoded + i) % ringRows) * rowBytes;
            if (!decoder.readRows(rows, count)) {
                *problem = damaged(source, decoder.errorString());
                return false;
            }
            for (int i = 0; i < count; ++i)
                photo[size_t(decoded + i)] = rows[i];
            decoded += count;
        }
        if (!composition) {
            for (; next < wanted.size() && wanted[next] < y1; ++next)
                std::memcpy(into.data() + next * rowBytes, photo[size_t(wanted[next])], rowBytes);
            continue;
        }
        for (int y = y0; y < y1; ++y)
            out[size_t(y)] = band.data() + size_t(y - y0) * rowBytes;
        ParallelWork::run(composition->strips(), workers, [&] {
            std::shared_ptr<BandedComposition::Worker> tiles = composition->makeWorker();
            return [&, tiles](int strip) {
                tiles->run(strip, y0, y1, photo.data(), maskRows.data(), out.data());
            };
        });
        for (; next < wanted.size() && wanted[next] < y1; ++next)
            std::memcpy(into.data() + next * rowBytes, out[size_t(wanted[next])], rowBytes);
    }
    return true;
}

// The shared state of one export's threads. Rows are indexed by their row in the stored
// layout; band k holds rows [k * bandHeight, (k + 1) * bandHeight).
class Bands
{
public:
    int height = 0;
    int width = 0;
    int bandHeight = 32;
    int bands = 0;
    // Each band is split into this many tasks, and it counts as composed only when all of them are
    // done.
    int strips = 1;
    // Rows beyond a band's own, above and below, that composing it may read; 0 when nothing is
    // composed.
    int reach = 0;
    int ringRows = 0;    // decoded rows held; 0: the whole photo is held
    int bandBuffers = 0; // result bands held for the encoder; 0: the whole result is held

    // A pointer stays here after its ring slot has been reused, so a row may be read only on
    // behalf of a band that is not yet complete.
    std::vector<const uchar *> photoRows;
    std::vector<const uchar *> maskRows;
    std::vector<uchar *> outRows;

    std::mutex mutex;
    std::condition_variable changed;
    int decoded = 0;
    int completedBands = 0; // bands 0 .. completedBands - 1 are composed (and prepared)
    int encodedBands = 0;   // bands whose buffers are free again
    int nextStrip = 0;      // a TIFF's or PNG's strips handed out for compression
    int stripsDone = 0;     // strips 0 .. stripsDone - 1 are compressed
    std::vector<char> stripDone;
    // The scratch of the strips' compressions, few at a time: each holds a strip's rows and
    // room for its worst case, and the composition keeps ahead of them anyway.
    std::vector<int> freeScratch;
    int nextTask = 0;
    int maskRowsMade = 0;        // mask rows 0 .. maskRowsMade - 1 are in place
    bool maskDecoding = false;   // a worker is decoding the mask's next rows
    int maskStored = 0;          // the mask file's rows inflated, as stored, into its ring
    bool maskStoreEnded = false; // its data ended before its last row
    int nextMaskBand = 0;        // drawn mask rows: the next band to draw (in order)
    std::vector<char> maskBandDrawn;
    bool failed = false;
    ImageProblem problem;
    std::vector<int> tilesDone;
    std::vector<char> ready; // composed, and prepared for the encoder where it takes them so
    std::vector<char> started;

    // The last band may be short: 100 rows give bands ending at 32, 64, 96 and 100.
    int bandEnd(int band) const { return std::min(height, (band + 1) * bandHeight); }

    // With the mutex held.
    void markReady(int band)
    {
        ready[size_t(band)] = 1;
        while (completedBands < bands && ready[size_t(completedBands)])
            ++completedBands;
        changed.notify_all();
    }

    // Keeps the first problem only. Each wait in run() also tests `failed`, so the wake-up lets
    // the threads leave instead of waiting for rows that will not come. The mutex is taken here,
    // so the caller must not hold it.
    void fail(const ImageProblem &why)
    {
        std::lock_guard lock(mutex);
        if (!failed) {
            failed = true;
            problem = why;
        }
        changed.notify_all();
    }
};

} // namespace

QString whyNot(const ImageSource &source, bool masked, ImageFileFormat format,
               int writtenOrientation, const std::shared_ptr<const CoreFilterObject> &settings)
{
    if (!source.decodesCompletely())
        return QStringLiteral("the photo is damaged or cut off: its warnings come from the "
                              "whole picture");
    if (writtenOrientation != 1 && writtenOrientation != source.orientation())
        return QStringLiteral("the orientation entry differs from the one the photo is read by");
    if (masked && ImageFileFormats::keepsDepth(format) &&
        DeepComposition::takes(source.decodedFormat(), settings))
        return QStringLiteral("a photo of 16 bits a sample is composed in 16 bits on the whole "
                              "picture");
    if (!ImageFileFormats::carriesMetadata(format) &&
        ColourTransform::needsConversion(source.metadata().iccProfile()))
        return QStringLiteral("the colours are converted to sRGB on the whole picture");
    // (The whole-picture road says by how much.)
    const QSize stored = source.storedSize();
    if (format == ImageFileFormat::GIF && (stored.width() > 65535 || stored.height() > 65535))
        return QStringLiteral("the picture is larger than a GIF holds");
    if (format == ImageFileFormat::BMP && !BmpEncoder::FileLayout::of(stored, true, {}))
        return QStringLiteral("the picture may be larger than a BMP holds");
    if (!masked) {
        // Only a photo decoded row by row gains from bands when nothing is composed, and only
        // where its rows are what the whole reading would write.
        if (PhotoRowDecoder::rowsFor(source, false, format == ImageFileFormat::JPEG) ==
            PhotoRowDecoder::Rows::Whole)
            return QStringLiteral("nothing to compose");
        return {};
    }
    if (!Composition::worksInBands(settings))
        return QStringLiteral("a step of the composition reads the whole picture");
    const QSize upright = source.uprightSize();
    if (double(upright.width()) * upright.height() * 4 > double(ImageLimits::maximumImageBytes()))
        return QStringLiteral("the mask at the photo's size is beyond the reader's limit");
    const BandedComposition probe(source.storedSize(), upright.width(), settings, false, false);
    if (!probe.isValid())
        return QStringLiteral("the blur's working memory is beyond its bound");
    return {};
}

bool masked(const Job &job)
{
    return !job.mask.isNull() || job.maskFile || job.maskRows;
}

bool paintedLearntLate(const Job &job)
{
    return job.mask.isNull() && (job.maskFile || job.maskRows);
}

QString whyNot(const Job &job)
{
    if (!job.source)
        return QStringLiteral("no reading of the photo");
    if (!job.mask.isNull() && !MaskPlane::representable(job.mask))
        return QStringLiteral("the mask has alpha");
    if (job.mask.isNull() && !job.maskFile && job.maskRows &&
        job.maskRows->size() != job.source->uprightSize())
        return QStringLiteral("the drawn mask is not at the photo's size");
    return whyNot(*job.source, masked(job), job.target.format, layoutsOf(job).written,
                  job.settings);
}

namespace {

ImageProblem outOfMemory(const ImageSource &source, const char *doing)
{
    return ImageProblem::make(ImageProblem::Kind::NotEnoughMemory,
                              QStringLiteral("Not enough memory to %1 %2")
                                  .arg(QLatin1String(doing), source.displayName()));
}

// One banded export: the photo's rows in, the composition's workers, the writer's rows out.
class Driver
{
public:
    Driver(const Job &job, const ExportPipeline::Progress &progress)
        : m_job(job), m_source(*job.source), m_layouts(layoutsOf(job)), m_progress(progress)
    {
    }

    Result run();

private:
    void report(ExportPipeline::Stage stage) const
    {
        if (m_progress)
            m_progress(stage);
    }
    bool readPhoto();
    bool makeComposition();
    bool startWriter();
    std::thread decodeRows();
    std::thread writeInOrder();
    void prepareMask();
    bool startMaskRows();
    bool startDrawnRows();
    bool drawMaskBand(int band);
    void markMaskBand(int band, bool painted);
    std::thread inflateMaskRows();
    void decodeMaskRows(int from, int until);
    void composeRowsAhead();
    void compressReadyStrips();
    void composeBands();
    Result finish();
    Result writtenAs(ImageWriteResult written);

    const Job &m_job;
    const ImageSource &m_source;
    const Layouts m_layouts;
    const ExportPipeline::Progress &m_progress;
    Result m_result;
    Bands b;

    // The photo's rows: a JPEG row by row through a ring, anything else whole as its reader
    // decodes it (in the pipeline's form: RGB32, or ARGB32 premultiplied with alpha).
    PhotoRowDecoder m_rowDecoder;
    bool m_decodesRows = false;
    QImage m_wholePhoto;
    bool m_photoHasAlpha = false;
    bool m_translucent = false;
    QColorSpace m_colorSpace; // what the decoder says the profile is

    std::unique_ptr<BandedComposition> m_composition;
    QImage::Format m_resultFormat = QImage::Format_RGB32;
    int m_workers = 1;
    std::unique_ptr<BandWriter> m_writer;
    BandWriter::Road m_road = BandWriter::Road::Whole;
    int m_rowsPerStrip = 0;
    int m_stripCount = 0;
    size_t m_rowBytes = 0;

    // Every row is written before it is read: the buffers are not cleared first, so their pages
    // are first touched by the threads that fill them rather than all by this one up front.
    std::unique_ptr<uchar[]> m_ring;
    std::unique_ptr<uchar[]> m_bandStore;
    QImage m_wholeResult;
    QImage m_weights; // the mask as the blend reads it
    // A mask file decoded row by row (into m_weights) by the worker that first needs its rows.
    QByteArray m_maskBytes;
    std::unique_ptr<PlainPngMask::RowReader> m_maskReader;
    std::unique_ptr<uchar[]> m_maskRing; // its rows as stored, inflated ahead
    size_t m_maskSlotBytes = 0;
    int m_maskRingRows = 0;
    std::thread m_maskInflater;
    bool m_painted = false;   // a decoded mask file or drawn rows have a weight above 0
    bool m_drawsRows = false; // Job::maskRows drawn into m_weights band by band

    uchar *maskSlot(int y) const
    {
        return m_maskRing.get() + size_t(y % m_maskRingRows) * m_maskSlotBytes;
    }
};

Result Driver::run()
{
    m_result.warnings << m_source.warnings();
    report(ExportPipeline::Stage::Reading);
    const QSize stored = m_source.storedSize();
    b.width = stored.width();
    b.height = stored.height();
    m_rowBytes = size_t(b.width) * 4;
    if (!readPhoto() || !makeComposition() || !startWriter())
        return m_result;

    // A thread the system cannot make ends the export as memory that cannot be had does.
    const auto started = [this](auto &&make) {
        try {
            return make();
        } catch (const std::system_error &) {
            b.fail(outOfMemory(m_source, "apply the effect to"));
            return std::thread();
        }
    };
    std::thread decoder = m_decodesRows ? started([this] { return decodeRows(); }) : std::thread();
    std::thread writer = m_road == BandWriter::Road::InOrder
                             ? started([this] { return writeInOrder(); })
                             : std::thread();
    // Should anything below throw (an allocation), the threads are stopped and joined before
    // they go: a thread still running when its object goes ends the process.
    const auto joinThreads = qScopeGuard([&] {
        if (!decoder.joinable() && !writer.joinable() && !m_maskInflater.joinable())
            return;
        b.fail(outOfMemory(m_source, "apply the effect to"));
        if (decoder.joinable())
            decoder.join();
        if (writer.joinable())
            writer.join();
        if (m_maskInflater.joinable())
            m_maskInflater.join();
    });
    prepareMask();
    composeRowsAhead();
    report(ExportPipeline::Stage::Blurring);
    composeBands();
    report(ExportPipeline::Stage::Blending);
    if (decoder.joinable())
        decoder.join();
    if (writer.joinable())
        writer.join();
    if (m_maskInflater.joinable())
        m_maskInflater.join();
    return finish();
}

bool Driver::readPhoto()
{
    const PhotoRowDecoder::Rows rows = PhotoRowDecoder::rowsFor(
        m_source, !m_job.mask.isNull(), m_job.target.format == ImageFileFormat::JPEG);
    m_decodesRows = rows != PhotoRowDecoder::Rows::Whole &&
                    m_rowDecoder.start(m_source, rows == PhotoRowDecoder::Rows::Composed);
    if (m_decodesRows) {
        m_colorSpace = m_rowDecoder.colorSpace();
        m_photoHasAlpha = m_rowDecoder.hasAlpha();
        m_translucent = !m_job.mask.isNull() && m_rowDecoder.translucent();
        return true;
    }
    try {
        ImageSource::Decoded decoded = m_source.decodeStored();
        if (decoded.image.isNull()) {
            m_result.problem = decoded.problem;
            return false;
        }
        m_result.warnings << decoded.warnings;
        QImage image = std::move(decoded.image);
        if (m_source.properties().value(QStringLiteral("ColorModel")).toString() ==
            QStringLiteral("Gray"))
            image = FileUtils::sharedUtils().convertGraycolorModelToRgb(image);
        m_photoHasAlpha = image.hasAlphaChannel();
        if (!masked(m_job)) {
            m_wholePhoto = std::move(image);
        } else {
            m_wholePhoto = image.convertToFormat(
                m_photoHasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            m_translucent = !BlurPixels::isOpaque(m_wholePhoto);
        }
        if (m_wholePhoto.isNull())
            throw std::bad_alloc();
    } catch (const std::bad_alloc &) {
        m_result.problem = ImageLimits::notEnoughMemory(
            m_source.displayName(), m_source.storedSize(), 0, QStringLiteral("decoded"));
        return false;
    }
    // As the whole-picture road's image carries it.
    m_colorSpace = m_wholePhoto.colorSpace();
    for (int y = 0; y < b.height; ++y)
        b.photoRows.push_back(m_wholePhoto.constScanLine(y));
    b.decoded = b.height;
    return true;
}

bool Driver::makeComposition()
{
    const QSize stored = m_source.storedSize();
    if (masked(m_job)) {
        m_composition = std::make_unique<BandedComposition>(
            stored, m_source.uprightSize().width(), m_job.settings, m_photoHasAlpha, m_translucent);
        if (!m_composition->isValid()) {
            m_result.needsWholePicture = true;
            return false;
        }
        b.reach = m_composition->reach();
        b.strips = m_composition->strips();
    }
    m_resultFormat = m_composition           ? m_composition->resultFormat()
                     : m_decodesRows         ? m_rowDecoder.rowFormat()
                     : m_wholePhoto.isNull() ? QImage::Format_RGB32
                                             : m_wholePhoto.format();
    const int cores = ParallelWork::workerCount(0);
    m_workers = std::max(1, m_composition ? std::min(cores, m_composition->maxWorkers()) : cores);
    b.bandHeight = BandWriter::kBandHeight;
    b.bands = (b.height + b.bandHeight - 1) / b.bandHeight;
    b.tilesDone.assign(size_t(b.bands), 0);
    b.ready.assign(size_t(b.bands), 0);
    b.started.assign(size_t(b.bands), 0);
    b.photoRows.resize(size_t(b.height), nullptr);
    b.maskRows.assign(size_t(b.height), nullptr);
    b.outRows.assign(size_t(b.height), nullptr);
    return true;
}

bool Driver::startWriter()
{
    BandWriter::Layout layout;
    layout.job = &m_job;
    layout.stored = m_source.storedSize();
    layout.resultFormat = m_resultFormat;
    layout.colorSpace = m_colorSpace;
    layout.dotsPerMeter = ImageFileWriter::outputDotsPerMeter(m_job.writing);
    layout.sourceOrientation = m_layouts.source;
    layout.writtenOrientation = m_layouts.written;
    layout.workers = m_workers;
    m_writer = BandWriter::make(layout);
    m_road = m_writer->road();
    if (m_road == BandWriter::Road::Strips) {
        m_rowsPerStrip = m_writer->rowsPerStrip();
        m_stripCount = m_writer->strips();
        b.stripDone.assign(size_t(m_stripCount), 0);
        for (int i = 0; i < m_writer->scratches(); ++i)
            b.freeScratch.push_back(i);
    }
    try {
        if (m_decodesRows) {
            b.ringRows =
                std::min(b.height, 2 * b.reach + b.bandHeight * (m_workers + 6) + kDecodeRows);
            m_ring = std::make_unique_for_overwrite<uchar[]>(size_t(b.ringRows) * m_rowBytes);
        }
        if (m_road == BandWriter::Road::InOrder) {
            b.bandBuffers = std::min(b.bands, m_workers + 4);
        } else if (m_road == BandWriter::Road::Strips) {
            // The bands a strip spans, beside those the workers compose.
            const int reads = m_rowsPerStrip + m_writer->rowsBefore(m_stripCount - 1);
            const int stripBands = (reads + b.bandHeight - 1) / b.bandHeight + 1;
            b.bandBuffers = std::min(b.bands, stripBands + m_workers + 4);
        } else {
            m_wholeResult = QImage(m_source.storedSize(), m_resultFormat);
            if (m_wholeResult.isNull())
                throw std::bad_alloc();
            m_wholeResult.setColorSpace(m_colorSpace);
            for (int y = 0; y < b.height; ++y)
                b.outRows[size_t(y)] = m_wholeResult.scanLine(y);
        }
        if (b.bandBuffers > 0)
            m_bandStore = std::make_unique_for_overwrite<uchar[]>(
                size_t(b.bandBuffers) * size_t(b.bandHeight) * m_rowBytes);
        std::optional<ImageWriteResult> refused;
        if (!m_writer->start(b.bandBuffers, &m_result.problem, &refused)) {
            m_result.needsWholePicture = m_writer->needsWholePicture();
            if (refused) {
                // The rendering can be made; the file cannot be written.
                m_result.rendered = true;
                writtenAs(std::move(*refused));
            }
            return false;
        }
    } catch (const std::bad_alloc &) {
        m_result.problem = outOfMemory(m_source, "export");
        return false;
    }
    return true;
}

// Rows into the ring, a slot reused once every band that reads its row is done.
std::thread Driver::decodeRows()
{
    return std::thread([this] {
        try {
            uchar *into[kDecodeRows];
            for (int y = 0; y < b.height;) {
                const int count = std::min(kDecodeRows, b.height - y);
                {
                    std::unique_lock lock(b.mutex);
                    b.changed.wait(lock, [&] {
                        // The row the last slot held before, if any, must be done with.
                        const int previous = y + count - 1 - b.ringRows;
                        return b.failed || previous < 0 ||
                               previous + b.reach < b.completedBands * b.bandHeight;
                    });
                    if (b.failed)
                        return;
                }
                for (int i = 0; i < count; ++i)
                    into[i] = m_ring.get() + size_t((y + i) % b.ringRows) * m_rowBytes;
                if (!m_rowDecoder.readRows(into, count)) {
                    b.fail(damaged(m_source, m_rowDecoder.errorString()));
                    return;
                }
                std::lock_guard lock(b.mutex);
                for (int i = 0; i < count; ++i)
                    b.photoRows[size_t(y + i)] = into[i];
                y += count;
                b.decoded = y;
                b.changed.notify_all();
            }
        } catch (const std::bad_alloc &) {
            b.fail(ImageLimits::notEnoughMemory(m_source.displayName(), m_source.storedSize(), 0,
                                                QStringLiteral("decoded")));
        }
    });
}

// Each band as soon as it is composed, in order.
std::thread Driver::writeInOrder()
{
    return std::thread([this] {
        for (int band = 0; band < b.bands; ++band) {
            {
                std::unique_lock lock(b.mutex);
                b.changed.wait(lock, [&] { return b.failed || band < b.completedBands; });
                if (b.failed)
                    return;
            }
            const int y0 = band * b.bandHeight;
            const QImage rows(b.outRows[size_t(y0)], b.width, b.bandEnd(band) - y0,
                              qsizetype(m_rowBytes), m_resultFormat);
            ImageProblem problem;
            if (!m_writer->write(band % b.bandBuffers, rows, &problem)) {
                b.fail(problem);
                return;
            }
            std::lock_guard lock(b.mutex);
            b.encodedBands = band + 1;
            b.changed.notify_all();
        }
    });
}

namespace {

bool anyWeight(const uchar *row, int width)
{
    return std::find_if(row, row + width, [](uchar weight) { return weight != 0; }) != row + width;
}

} // namespace

// Grey, at the photo's upright size, its edge softened, then in the stored layout. A mask file
// of the photo's size in plain rows comes row by row as the bands need it (startMaskRows);
// another is decoded whole first.
void Driver::prepareMask()
{
    try {
        if (m_job.mask.isNull() && m_job.maskFile && startMaskRows()) {
            // Rows wanted ahead of the bands (a GIF's palette) may lie anywhere: all of them
            // now, still without the whole file's inflated data.
            if (!m_writer->rowsAhead().empty())
                decodeMaskRows(0, b.height);
            return;
        }
        if (m_job.mask.isNull() && !m_job.maskFile && m_job.maskRows && startDrawnRows()) {
            if (!m_writer->rowsAhead().empty()) {
                b.nextMaskBand = b.bands;
                std::vector<char> painted(size_t(b.bands), 0);
                ParallelWork::run(b.bands, m_workers, [&] {
                    return [&](int band) { painted[size_t(band)] = drawMaskBand(band); };
                });
                std::lock_guard lock(b.mutex);
                for (int band = 0; band < b.bands; ++band)
                    markMaskBand(band, painted[size_t(band)]);
            }
            return;
        }
        QImage mask = m_job.mask;
        if (mask.isNull() && m_job.maskFile) {
            ImageProblem problem;
            mask = MaskReading::flattened(*m_job.maskFile, m_job.maskFile->uprightSize(), &problem);
            if (mask.isNull()) {
                m_result.maskUnreadable = true;
                b.fail(problem);
                return;
            }
            for (int y = 0; y < mask.height() && !m_painted; ++y)
                m_painted = anyWeight(mask.constScanLine(y), mask.width());
        }
        if (mask.isNull() && m_job.maskRows) {
            // Grey at the photo's upright size (whyNot), as MaskPlane gives a mask's green.
            mask = m_job.maskRows->plane();
            if (mask.isNull())
                throw std::bad_alloc();
            for (int y = 0; y < mask.height() && !m_painted; ++y)
                m_painted = anyWeight(mask.constScanLine(y), mask.width());
        }
        if (!mask.isNull()) {
            m_weights = MaskPlane::scaledGreen(mask, m_source.uprightSize());
            mask = QImage();
            m_weights = MaskFeather::featherPlane(
                m_weights, floatSetting(m_job.settings, &CoreFilterObject::edgeBlurAmount));
            if (m_layouts.source != 1)
                m_weights = FlippedImage::RotateWithEXIF(m_weights, m_layouts.source);
            if (m_weights.isNull() || m_weights.size() != m_source.storedSize())
                throw std::bad_alloc();
            for (int y = 0; y < b.height; ++y)
                b.maskRows[size_t(y)] = m_weights.constScanLine(y);
        }
    } catch (const std::bad_alloc &) {
        b.fail(outOfMemory(m_source, "apply the effect to"));
        return;
    } catch (const std::system_error &) {
        // The inflating thread could not be made.
        b.fail(outOfMemory(m_source, "apply the effect to"));
        return;
    }
    std::lock_guard lock(b.mutex);
    b.maskRowsMade = b.height;
    b.changed.notify_all();
}

// A mask file the blend reads row for row as its plain rows' green: the photo's size, nothing
// turned or softened.
bool Driver::startMaskRows()
{
    const ImageSource &mask = *m_job.maskFile;
    if (m_layouts.source != 1 || mask.orientation() != 1 || mask.format() != RasterFormat::PNG ||
        !mask.decodesCompletely() || mask.implausibility() ||
        mask.storedSize() != m_source.storedSize() ||
        floatSetting(m_job.settings, &CoreFilterObject::edgeBlurAmount) > MaskFeather::kNeutral)
        return false;
    m_maskBytes = mask.decoderBytes().toByteArray();
    auto reader = std::make_unique<PlainPngMask::RowReader>();
    if (!reader->start(m_maskBytes) || reader->size() != mask.storedSize())
        return false;
    m_weights = QImage(mask.storedSize(), QImage::Format_Grayscale8);
    if (m_weights.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < b.height; ++y)
        b.maskRows[size_t(y)] = m_weights.constScanLine(y);
    // Rows inflated ahead of those unfiltered, within a few bands.
    m_maskRingRows = std::min(b.height + 1, 4 * b.bandHeight);
    m_maskSlotBytes = (reader->storedBytes() + 4 + 15) / 16 * 16;
    m_maskRing = std::make_unique_for_overwrite<uchar[]>(size_t(m_maskRingRows) * m_maskSlotBytes);
    m_maskReader = std::move(reader);
    m_maskInflater = inflateMaskRows();
    return true;
}

// Drawn rows the blend reads as they are: the photo's stored layout is upright and nothing is
// softened. Each band's rows are drawn by a worker of the composition (composeBands).
bool Driver::startDrawnRows()
{
    if (m_layouts.source != 1 || m_job.maskRows->size() != m_source.storedSize() ||
        floatSetting(m_job.settings, &CoreFilterObject::edgeBlurAmount) > MaskFeather::kNeutral)
        return false;
    m_weights = QImage(m_source.storedSize(), QImage::Format_Grayscale8);
    if (m_weights.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < b.height; ++y)
        b.maskRows[size_t(y)] = m_weights.constScanLine(y);
    b.maskBandDrawn.assign(size_t(b.bands), 0);
    m_drawsRows = true;
    return true;
}

// Whether the band's drawn rows paint anything.
bool Driver::drawMaskBand(int band)
{
    const int y0 = band * b.bandHeight;
    const int y1 = b.bandEnd(band);
    std::vector<uchar *> rows(size_t(y1 - y0));
    for (int y = y0; y < y1; ++y)
        rows[size_t(y - y0)] = m_weights.scanLine(y);
    m_job.maskRows->draw(y0, y1, rows.data());
    bool painted = false;
    for (int y = y0; y < y1 && !painted; ++y)
        painted = anyWeight(m_weights.constScanLine(y), b.width);
    return painted;
}

// With the mutex held.
void Driver::markMaskBand(int band, bool painted)
{
    b.maskBandDrawn[size_t(band)] = 1;
    m_painted = m_painted || painted;
    while (b.maskRowsMade < b.height && b.maskBandDrawn[size_t(b.maskRowsMade / b.bandHeight)])
        b.maskRowsMade = b.bandEnd(b.maskRowsMade / b.bandHeight);
    b.changed.notify_all();
}

// The mask file's rows as stored into the ring, on a thread of their own, so that inflating
// and unfiltering (decodeMaskRows) go side by side: each alone is shorter than the photo's
// decoding. A slot is reused once the row after the one it held is made.
std::thread Driver::inflateMaskRows()
{
    return std::thread([this] {
        for (int y = 0; y < b.height;) {
            int room = 0;
            {
                std::unique_lock lock(b.mutex);
                b.changed.wait(lock, [&] {
                    return b.failed || b.maskRowsMade >= b.height ||
                           y - b.maskRowsMade < m_maskRingRows - 1;
                });
                if (b.failed || b.maskRowsMade >= b.height)
                    return;
                room = m_maskRingRows - 1 - (y - b.maskRowsMade);
            }
            // A few rows at a time, each waking every waiting thread once.
            const int end = std::min({b.height, y + room, y + kMaskRowsAtOnce});
            bool stored = true;
            for (; y < end && stored;)
                if ((stored = m_maskReader->nextStored(maskSlot(y))))
                    ++y;
            std::lock_guard lock(b.mutex);
            b.maskStored = y;
            b.maskStoreEnded = !stored;
            b.changed.notify_all();
            if (!stored)
                return;
        }
    });
}

// The mask file's rows [from, until) by the worker that claimed them (Bands::maskDecoding),
// made known a few at a time. Rows the plain reading cannot give end it: the file is decoded
// whole as MaskReading gives it (the rows before are the same), or the export fails with its
// reason.
void Driver::decodeMaskRows(int from, int until)
{
    int y = from;
    bool damaged = false;
    while (y < until && !damaged) {
        int stored = 0;
        {
            std::unique_lock lock(b.mutex);
            b.changed.wait(lock, [&] { return b.failed || b.maskStored > y || b.maskStoreEnded; });
            if (b.failed)
                return;
            stored = b.maskStored;
        }
        damaged = stored <= y; // the stored rows ended before this one
        for (const int end = std::min({until, stored, y + kMaskRowsAtOnce}); y < end && !damaged;) {
            uchar *row = m_weights.scanLine(y);
            damaged =
                !m_maskReader->greenOfStored(maskSlot(y), y > 0 ? maskSlot(y - 1) : nullptr, row);
            if (!damaged) {
                m_painted = m_painted || anyWeight(row, b.width);
                ++y;
            }
        }
        if (!damaged) {
            std::lock_guard lock(b.mutex);
            b.maskRowsMade = y;
            b.changed.notify_all();
        }
    }
    if (!damaged)
        return;
    ImageProblem problem;
    const QImage whole =
        MaskReading::flattened(*m_job.maskFile, m_job.maskFile->uprightSize(), &problem);
    std::lock_guard lock(b.mutex);
    if (whole.isNull() || whole.size() != m_weights.size()) {
        m_result.maskUnreadable = true;
        if (!b.failed) {
            b.failed = true;
            b.problem = problem;
        }
    } else {
        for (int row = y; row < b.height; ++row) {
            std::memcpy(m_weights.scanLine(row), whole.constScanLine(row), size_t(b.width));
            m_painted = m_painted || anyWeight(m_weights.constScanLine(row), b.width);
        }
        b.maskRowsMade = b.height;
    }
    b.changed.notify_all();
}

// Rows the writer needs before any strip (a GIF's palette), made ahead of the others while the
// decoder fills its ring for them.
void Driver::composeRowsAhead()
{
    const std::vector<int> wanted = m_writer->rowsAhead();
    if (wanted.empty() || b.failed)
        return;
    try {
        std::vector<uchar> sample;
        ImageProblem problem;
        // The decoder thread fills the shared row table; the rows ahead get their own.
        if (!StreamedExport::composeRowsAhead(
                wanted, m_source, m_decodesRows,
                m_decodesRows ? std::vector<const uchar *>(size_t(b.height)) : b.photoRows,
                b.maskRows, m_composition.get(), b.bandHeight, m_workers, m_rowBytes, sample,
                &problem)) {
            b.fail(problem);
        } else {
            std::vector<const uchar *> rows(wanted.size());
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i] = sample.data() + i * m_rowBytes;
            if (!m_writer->takeRowsAhead(rows.data(), qsizetype(m_rowBytes), &problem))
                b.fail(problem);
        }
    } catch (const std::bad_alloc &) {
        b.fail(outOfMemory(m_source, "apply the effect to"));
    }
    // What the rows ahead held (a decoder, its ring, the quantiser's tables) is free but would
    // stay with the process in the threads' arenas, beside all the composition needs.
    malloc_trim(0);
}

// The strips whose rows are all composed, each by the worker that claims it; a band's buffer is
// free again once every strip it holds rows of is compressed.
void Driver::compressReadyStrips()
{
    for (;;) {
        int strip = 0;
        int scratch = 0;
        {
            std::lock_guard lock(b.mutex);
            const int composedRows = std::min(b.height, b.completedBands * b.bandHeight);
            // With no scratch free, a worker holding one claims the strip when it is done.
            if (b.failed || b.freeScratch.empty() || b.nextStrip >= m_stripCount ||
                std::min(b.height, (b.nextStrip + 1) * m_rowsPerStrip) > composedRows)
                return;
            strip = b.nextStrip++;
            scratch = b.freeScratch.back();
            b.freeScratch.pop_back();
        }
        bool compressed = false;
        ImageProblem problem;
        try {
            const uchar *const *rows = b.outRows.data() + size_t(strip) * size_t(m_rowsPerStrip) -
                                       m_writer->rowsBefore(strip);
            compressed = m_writer->compress(strip, rows, qsizetype(m_rowBytes), scratch, &problem);
        } catch (...) {
            std::lock_guard lock(b.mutex);
            b.freeScratch.push_back(scratch);
            throw;
        }
        if (!compressed)
            b.fail(problem);
        std::lock_guard lock(b.mutex);
        b.freeScratch.push_back(scratch);
        b.stripDone[size_t(strip)] = 1;
        while (b.stripsDone < m_stripCount && b.stripDone[size_t(b.stripsDone)])
            ++b.stripsDone;
        // Rows the next strip reads stay.
        b.encodedBands =
            b.stripsDone == m_stripCount
                ? b.bands
                : (b.stripsDone * m_rowsPerStrip - m_writer->rowsBefore(b.stripsDone)) /
                      b.bandHeight;
        b.changed.notify_all();
    }
}

// Tiles of rows blurred, adjusted and blended on every worker as soon as their rows are decoded
// and a band's buffer is free.
void Driver::composeBands()
{
    const bool preparedBands = m_writer->prepares();
    const bool viaStrips = m_road == BandWriter::Road::Strips;
    const int tasks = b.bands * b.strips;
    ParallelWork::run(m_workers, m_workers, [&] {
        std::shared_ptr<BandedComposition::Worker> tiles =
            m_composition ? m_composition->makeWorker() : nullptr;
        return std::function<void(int)>([&, tiles](int) {
            try {
                for (;;) {
                    int band = 0;
                    int strip = 0;
                    {
                        std::unique_lock lock(b.mutex);
                        if (b.failed || b.nextTask >= tasks)
                            return;
                        const int task = b.nextTask++;
                        band = task / b.strips;
                        strip = task % b.strips;
                        const int needed = std::min(b.height, b.bandEnd(band) + b.reach);
                        const int maskNeeded = b.bandEnd(band);
                        for (;;) {
                            if (b.failed)
                                return;
                            // The mask's next rows, by the first worker that needs them.
                            if (b.maskRowsMade < maskNeeded && m_maskReader && !b.maskDecoding) {
                                b.maskDecoding = true;
                                const int from = b.maskRowsMade;
                                const int until = std::min(b.height, maskNeeded + 2 * b.bandHeight);
                                lock.unlock();
                                try {
                                    decodeMaskRows(from, until);
                                } catch (...) {
                                    lock.lock();
                                    b.maskDecoding = false;
                                    throw;
                                }
                                lock.lock();
                                b.maskDecoding = false;
                                b.changed.notify_all();
                                continue;
                            }
                            if (b.maskRowsMade >= maskNeeded && b.decoded >= needed &&
                                (b.bandBuffers == 0 || band < b.encodedBands + b.bandBuffers))
                                break;
                            // Drawn mask rows, in order, by any worker that would wait: they
                            // are made while the photo's rows are still being decoded.
                            if (m_drawsRows && b.nextMaskBand < b.bands) {
                                const int drawn = b.nextMaskBand++;
                                lock.unlock();
                                const bool painted = drawMaskBand(drawn);
                                lock.lock();
                                markMaskBand(drawn, painted);
                                continue;
                            }
                            b.changed.wait(lock);
                        }
                        if (b.bandBuffers > 0 && !b.started[size_t(band)]) {
                            uchar *buffer = m_bandStore.get() + size_t(band % b.bandBuffers) *
                                                                    size_t(b.bandHeight) *
                                                                    m_rowBytes;
                            for (int y = band * b.bandHeight; y < b.bandEnd(band); ++y)
                                b.outRows[size_t(y)] =
                                    buffer + size_t(y - band * b.bandHeight) * m_rowBytes;
                        }
                        b.started[size_t(band)] = 1;
                    }
                    const int y0 = band * b.bandHeight;
                    const int y1 = b.bandEnd(band);
                    if (tiles) {
                        tiles->run(strip, y0, y1, b.photoRows.data(), b.maskRows.data(),
                                   b.outRows.data());
                    } else {
                        // Nothing composed: the photo's rows as they are.
                        for (int y = y0; y < y1; ++y)
                            std::memcpy(b.outRows[size_t(y)], b.photoRows[size_t(y)], m_rowBytes);
                    }
                    bool lastTile = false;
                    {
                        std::lock_guard lock(b.mutex);
                        lastTile = ++b.tilesDone[size_t(band)] == b.strips;
                        if (lastTile && !preparedBands)
                            b.markReady(band);
                    }
                    if (lastTile && preparedBands) {
                        // The band's buffer and its slot stay until the writer has taken it.
                        const QImage rows(b.outRows[size_t(y0)], b.width, y1 - y0,
                                          qsizetype(m_rowBytes), m_resultFormat);
                        ImageProblem problem;
                        if (!m_writer->prepare(band % b.bandBuffers, rows, &problem)) {
                            b.fail(problem);
                            return;
                        }
                        std::lock_guard lock(b.mutex);
                        b.markReady(band);
                    }
                    if (viaStrips)
                        compressReadyStrips();
                }
            } catch (const std::bad_alloc &) {
                b.fail(outOfMemory(m_source, "apply the effect to"));
            }
        });
    });
}

Result Driver::writtenAs(ImageWriteResult written)
{
    m_result.written = std::move(written);
    m_result.written->writtenPath = m_job.target.path;
    return m_result;
}

// What was written, or why nothing was.
Result Driver::finish()
{
    m_weights = QImage();
    m_maskReader.reset();
    m_ring.reset();
    m_writer->workDone();
    // A piece of the file the disk refused: the rendering was made, the file could not be
    // written.
    if (std::optional<ImageWriteResult> refused = m_writer->refused()) {
        m_result.rendered = true;
        return writtenAs(std::move(*refused));
    }
    if (b.failed) {
        m_result.problem = b.problem;
        return m_result;
    }
    m_result.rendered = true;
    if (m_decodesRows) {
        if (const QString damage = m_rowDecoder.damageWarning(m_source.displayName());
            !damage.isEmpty())
            m_result.warnings << damage;
    }
    // Nothing is in place yet: a file made in place is still under a name of its own.
    if (m_job.mayWrite && !m_job.mayWrite()) {
        m_result.cancelled = true;
        return m_result;
    }

    report(ExportPipeline::Stage::Writing);
    m_bandStore.reset();
    m_wholePhoto = QImage();
    BandWriter::Output output = m_writer->finish(std::move(m_wholeResult));
    if (output.written)
        return writtenAs(std::move(*output.written));
    ImageFileWriter::Encoded encoded = std::move(output.encoded);
    if (encoded.bytes.isEmpty() && !encoded.encodeTiff)
        return writtenAs(ImageWriteResult::failure(output.error));
    encoded.orientation = m_layouts.written;
    // Formats that keep no stored layout get the pixels upright: a PNG, GIF or BMP has them
    // turned as its encoder reads them, a TIFF from a turned copy. A JPEG keeps the stored one.
    const bool upright = m_job.target.format != ImageFileFormat::JPEG && m_layouts.written == 1 &&
                         m_layouts.source != 1;
    encoded.pixelSize = upright ? m_source.uprightSize() : m_source.storedSize();
    bool orientationLost = false;
    ImageExportContext writing = m_job.writing;
    if (paintedLearntLate(m_job))
        writing.anythingPainted = m_painted;
    writtenAs(ImageFileWriter::writeEncodedFile(m_job.target.format, m_job.target.path,
                                                std::move(encoded), writing, [&orientationLost] {
                                                    orientationLost = true;
                                                    return QByteArray();
                                                }));
    if (orientationLost) {
        m_result.written.reset();
        m_result.needsWholePicture = true;
    }
    return m_result;
}

} // namespace

Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    return Driver(job, progress).run();
}

} // namespace StreamedExport
