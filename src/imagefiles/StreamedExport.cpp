#include "imagefiles/StreamedExport.h"

#include "effects/BandedComposition.h"
#include "effects/BlurPixels.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/MaskFeather.h"
#include "effects/MaskPlane.h"
#include "effects/ParallelWork.h"
#include "imagefiles/BmpEncoder.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageOrientation.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/JpegEncoder.h"
#include "imagefiles/MetadataTransfer.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/PixelRowSource.h"
#include "imagefiles/PngEncoder.h"
#include "imagefiles/RotateWithEXIF.h"
#include "imagefiles/SafeFileWriter.h"
#include "imagefiles/ThumbnailMaker.h"
#include "imagefiles/TiffEncoder.h"

#include <QColorSpace>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace StreamedExport {

namespace {

// Rows the decoder hands over at a time.
constexpr int kDecodeRows = 16;
// Below this many workers the JPEG's pixel work stays on the encoder's thread: the preparing
// costs a little more in all (its blocks copied once more), which only spare cores repay.
constexpr int kWorkersForPreparedBands = 4;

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

bool rowsDecodable(const ImageSource &source)
{
    return PhotoRowDecoder::takes(source);
}

ImageProblem damaged(const ImageSource &source, const QString &why)
{
    return ImageProblem::make(
        ImageProblem::Kind::Damaged,
        QStringLiteral("%1 could not be decoded (%2)").arg(source.displayName(), why));
}

// A BMP's rows made as the bands come go straight into the file at their places.
constexpr int kBmpRowsPerStrip = 64;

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
        if (!decoder.start(source)) {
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
    int strips = 1;
    int reach = 0;
    int ringRows = 0;    // decoded rows held; 0: the whole photo is held
    int bandBuffers = 0; // result bands held for the encoder; 0: the whole result is held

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
    bool maskReady = false;
    bool failed = false;
    ImageProblem problem;
    std::vector<int> tilesDone;
    std::vector<char> ready; // composed, and prepared for the encoder where it takes them so
    std::vector<char> started;

    int bandEnd(int band) const { return std::min(height, (band + 1) * bandHeight); }

    // With the mutex held.
    void markReady(int band)
    {
        ready[size_t(band)] = 1;
        while (completedBands < bands && ready[size_t(completedBands)])
            ++completedBands;
        changed.notify_all();
    }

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
    // (The whole-picture road says by how much.)
    const QSize stored = source.storedSize();
    if (format == ImageFileFormat::GIF && (stored.width() > 65535 || stored.height() > 65535))
        return QStringLiteral("the picture is larger than a GIF holds");
    if (format == ImageFileFormat::BMP && !BmpEncoder::FileLayout::of(stored, true, {}))
        return QStringLiteral("the picture may be larger than a BMP holds");
    if (!masked) {
        // Only a JPEG decoded row by row gains from bands when nothing is composed.
        if (!rowsDecodable(source))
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

QString whyNot(const Job &job)
{
    if (!job.source)
        return QStringLiteral("no reading of the photo");
    if (!job.mask.isNull() && !MaskPlane::representable(job.mask))
        return QStringLiteral("the mask has alpha");
    return whyNot(*job.source, !job.mask.isNull(), job.target.format, layoutsOf(job).written,
                  job.settings);
}

Result run(const Job &job, const ExportPipeline::Progress &progress)
{
    Result result;
    const auto report = [&](ExportPipeline::Stage stage) {
        if (progress)
            progress(stage);
    };
    const ImageSource &source = *job.source;
    const Layouts layouts = layoutsOf(job);
    const ImageFileFormat format = job.target.format;
    const bool streamsOut = format == ImageFileFormat::JPEG;
    // A TIFF, PNG, GIF or BMP written in the stored layout gets its strips compressed (a BMP's
    // written into the file) as their rows are made.
    const bool stripsOut =
        format != ImageFileFormat::JPEG && !(layouts.written == 1 && layouts.source != 1);
    const float quality = format == ImageFileFormat::JPEG ? job.writing.sliderExportQuality : 1.0f;
    result.warnings << source.warnings();

    report(ExportPipeline::Stage::Reading);
    Bands b;
    const QSize stored = source.storedSize();
    b.width = stored.width();
    b.height = stored.height();

    // The photo's rows: a JPEG row by row, anything else whole as its reader decodes it (in the
    // pipeline's form: RGB32, or ARGB32 premultiplied with alpha).
    PhotoRowDecoder rowDecoder;
    const bool decodesRows = rowsDecodable(source) && rowDecoder.start(source);
    QImage wholePhoto;
    QByteArray icc;
    bool photoHasAlpha = false;
    bool translucent = false;
    try {
        if (decodesRows) {
            icc = rowDecoder.iccProfile();
        } else {
            ImageSource::Decoded decoded = source.decodeStored();
            if (decoded.image.isNull()) {
                result.problem = decoded.problem;
                return result;
            }
            result.warnings << decoded.warnings;
            QImage image = std::move(decoded.image);
            if (source.properties().value(QStringLiteral("ColorModel")).toString() ==
                QStringLiteral("Gray"))
                image = FileUtils::sharedUtils().convertGraycolorModelToRgb(image);
            photoHasAlpha = image.hasAlphaChannel();
            if (job.mask.isNull()) {
                wholePhoto = std::move(image);
            } else {
                wholePhoto = image.convertToFormat(
                    photoHasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
                translucent = !BlurPixels::isOpaque(wholePhoto);
            }
            if (wholePhoto.isNull())
                throw std::bad_alloc();
            icc = wholePhoto.colorSpace().isValid() ? wholePhoto.colorSpace().iccProfile()
                                                    : QByteArray();
        }
    } catch (const std::bad_alloc &) {
        result.problem = ImageLimits::notEnoughMemory(source.displayName(), stored, 0,
                                                      QStringLiteral("decoded"));
        return result;
    }
    // What the decoder says the profile is, as the whole-picture road's image carries it.
    const QColorSpace colorSpace = !decodesRows    ? wholePhoto.colorSpace()
                                   : icc.isEmpty() ? QColorSpace()
                                                   : QColorSpace::fromIccProfile(icc);
    icc = colorSpace.isValid() ? colorSpace.iccProfile() : QByteArray();

    std::unique_ptr<BandedComposition> composition;
    if (!job.mask.isNull()) {
        composition = std::make_unique<BandedComposition>(stored, source.uprightSize().width(),
                                                          job.settings, photoHasAlpha, translucent);
        if (!composition->isValid()) {
            result.needsWholePicture = true;
            return result;
        }
        b.reach = composition->reach();
        b.strips = composition->strips();
    }
    const QImage::Format resultFormat =
        composition ? composition->resultFormat()
                    : (wholePhoto.isNull() ? QImage::Format_RGB32 : wholePhoto.format());
    // A PNG, GIF or BMP of a turned photo is encoded from the whole result, read turned; an
    // opaque one is held in three bytes a pixel, each band put there once composed.
    const bool heldCompact = !streamsOut && !stripsOut && format != ImageFileFormat::TIFF &&
                             resultFormat == QImage::Format_RGB32;
    const bool viaStrips = stripsOut || heldCompact;

    const int workers = std::max(
        1, std::min(ParallelWork::workerCount(0),
                    composition ? composition->maxWorkers() : ParallelWork::workerCount(0)));
    b.bandHeight = 32;
    b.bands = (b.height + b.bandHeight - 1) / b.bandHeight;
    b.tilesDone.assign(size_t(b.bands), 0);
    b.ready.assign(size_t(b.bands), 0);
    b.started.assign(size_t(b.bands), 0);
    b.photoRows.assign(size_t(b.height), nullptr);
    b.maskRows.assign(size_t(b.height), nullptr);
    b.outRows.assign(size_t(b.height), nullptr);
    std::optional<TiffEncoder::StripStore> strips;
    std::optional<PngEncoder::StripStore> pngStrips;
    std::vector<std::unique_ptr<TiffEncoder::StripStore::Scratch>> tiffScratch;
    std::vector<std::unique_ptr<PngEncoder::StripStore::Scratch>> pngScratch;
    std::optional<GifEncoder::StripStore> gifStrips;
    std::vector<std::unique_ptr<GifEncoder::StripStore::Scratch>> gifScratch;
    std::optional<BmpEncoder::FileLayout> bmpLayout;
    std::unique_ptr<SafeFileWriter::StagedFile> bmpFile;
    std::vector<std::vector<uchar>> bmpScratch;
    const QPointF dpi = ImageFileWriter::outputDpi(job.writing);
    const QSize dotsPerMeter(qRound(dpi.x() / 0.0254), qRound(dpi.y() / 0.0254));
    int rowsPerStrip = 0;
    int stripCount = 0;
    // The rows before a strip that it reads.
    const auto rowsBefore = [&](int strip) { return pngStrips ? pngStrips->rowsBefore(strip) : 0; };
    if (viaStrips) {
        // A TIFF strip's scratch holds 10 MB (its rows, room for its worst case), a PNG's about
        // 3 MB, and deflate is the slower of the two; a scratch costs memory only once used.
        const int scratches =
            format == ImageFileFormat::TIFF ? std::clamp(workers / 2, 2, 8) : std::max(2, workers);
        if (heldCompact) {
            rowsPerStrip = b.bandHeight;
            stripCount = b.bands;
        } else if (format == ImageFileFormat::TIFF) {
            strips.emplace(stored, resultFormat);
            rowsPerStrip = strips->rowsPerStrip();
            stripCount = strips->strips();
            for (int i = 0; i < scratches; ++i)
                tiffScratch.push_back(std::make_unique<TiffEncoder::StripStore::Scratch>());
        } else if (format == ImageFileFormat::GIF) {
            gifStrips.emplace(stored, resultFormat);
            rowsPerStrip = gifStrips->rowsPerStrip();
            stripCount = gifStrips->strips();
            for (int i = 0; i < scratches; ++i)
                gifScratch.push_back(std::make_unique<GifEncoder::StripStore::Scratch>());
        } else if (format == ImageFileFormat::BMP) {
            QString error;
            bmpLayout = BmpEncoder::FileLayout::of(
                stored, QImage(1, 1, resultFormat).hasAlphaChannel(), dotsPerMeter, &error);
            // Written where the file will be, under a name of its own until it is complete.
            bmpFile = std::make_unique<SafeFileWriter::StagedFile>(job.target.path);
            if (!bmpLayout || !bmpFile->isGood() ||
                !bmpFile->writeAt(0, bmpLayout->header().constData(),
                                  size_t(bmpLayout->header().size()))) {
                result.rendered = true;
                result.written = bmpLayout ? bmpFile->failure() : ImageWriteResult::failure(error);
                result.written->writtenPath = job.target.path;
                return result;
            }
            rowsPerStrip = std::min(b.height, kBmpRowsPerStrip);
            stripCount = (b.height + rowsPerStrip - 1) / rowsPerStrip;
            bmpScratch.resize(size_t(scratches));
        } else {
            pngStrips.emplace(stored, resultFormat);
            rowsPerStrip = pngStrips->rowsPerStrip();
            stripCount = pngStrips->strips();
            for (int i = 0; i < scratches; ++i)
                pngScratch.push_back(std::make_unique<PngEncoder::StripStore::Scratch>());
        }
        b.stripDone.assign(size_t(stripCount), 0);
        for (int i = 0; i < scratches; ++i)
            b.freeScratch.push_back(i);
    }

    // Every row is written before it is read: the buffers are not cleared first, so their pages
    // are first touched by the threads that fill them rather than all by this one up front.
    std::unique_ptr<uchar[]> ring;
    std::unique_ptr<uchar[]> bandStore;
    QImage wholeResult;
    uchar *heldBits = nullptr; // its rows, filled from several threads
    qsizetype heldStride = 0;
    const size_t rowBytes = size_t(b.width) * 4;
    try {
        if (decodesRows) {
            b.ringRows =
                std::min(b.height, 2 * b.reach + b.bandHeight * (workers + 6) + kDecodeRows);
            ring = std::make_unique_for_overwrite<uchar[]>(size_t(b.ringRows) * rowBytes);
        } else {
            for (int y = 0; y < b.height; ++y)
                b.photoRows[size_t(y)] = wholePhoto.constScanLine(y);
            b.decoded = b.height;
        }
        if (streamsOut) {
            b.bandBuffers = std::min(b.bands, workers + 4);
            bandStore = std::make_unique_for_overwrite<uchar[]>(size_t(b.bandBuffers) *
                                                                size_t(b.bandHeight) * rowBytes);
        } else if (viaStrips) {
            // The bands a strip spans, beside those the workers compose.
            const int reads = rowsPerStrip + rowsBefore(stripCount - 1);
            const int stripBands = (reads + b.bandHeight - 1) / b.bandHeight + 1;
            b.bandBuffers = std::min(b.bands, stripBands + workers + 4);
            bandStore = std::make_unique_for_overwrite<uchar[]>(size_t(b.bandBuffers) *
                                                                size_t(b.bandHeight) * rowBytes);
            if (heldCompact) {
                wholeResult = QImage(stored, QImage::Format_RGB888);
                if (wholeResult.isNull())
                    throw std::bad_alloc();
                wholeResult.setColorSpace(colorSpace);
                heldBits = wholeResult.bits();
                heldStride = wholeResult.bytesPerLine();
            }
        } else {
            wholeResult = QImage(stored, resultFormat);
            if (wholeResult.isNull())
                throw std::bad_alloc();
            wholeResult.setColorSpace(colorSpace);
            for (int y = 0; y < b.height; ++y)
                b.outRows[size_t(y)] = wholeResult.scanLine(y);
        }
    } catch (const std::bad_alloc &) {
        result.problem = ImageProblem::make(
            ImageProblem::Kind::NotEnoughMemory,
            QStringLiteral("Not enough memory to export %1").arg(source.displayName()));
        return result;
    }

    // The thumbnail a JPEG's EXIF block gets, from the written bands as they pass.
    std::unique_ptr<ThumbnailMaker> thumbnail;
    if (format == ImageFileFormat::JPEG && job.writing.metaInfoDict &&
        MetadataTransfer::fromSource(source).hasExifThumbnail())
        thumbnail = std::make_unique<ThumbnailMaker>(stored, resultFormat);

    // With cores to spare, each band's pixel work for the JPEG (colour conversion, DCT,
    // quantisation) is done by the worker that completes the band, and the encoder's own thread,
    // which every band passes through, does only the entropy coding: the same bytes.
    const bool preparedBands = streamsOut && workers >= kWorkersForPreparedBands;
    std::vector<JpegEncoder::PreparedBand> prepared(preparedBands ? size_t(b.bandBuffers) : 0);
    JpegEncoder::StreamEncoder encoder;
    if (streamsOut && !encoder.start(stored, quality, {}, icc, dotsPerMeter, preparedBands)) {
        result.problem = ImageProblem::make(ImageProblem::Kind::WriteFailed, encoder.errorString());
        return result;
    }

    // The decoder: rows into the ring, a slot reused once every band that reads its row is done.
    std::thread decoderThread;
    if (decodesRows) {
        decoderThread = std::thread([&] {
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
                        into[i] = ring.get() + size_t((y + i) % b.ringRows) * rowBytes;
                    if (!rowDecoder.readRows(into, count)) {
                        b.fail(damaged(source, rowDecoder.errorString()));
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
                b.fail(ImageLimits::notEnoughMemory(source.displayName(), stored, 0,
                                                    QStringLiteral("decoded")));
            }
        });
    }

    // The encoder: each band as soon as it is composed, in order.
    std::thread encoderThread;
    if (streamsOut) {
        encoderThread = std::thread([&] {
            for (int band = 0; band < b.bands; ++band) {
                {
                    std::unique_lock lock(b.mutex);
                    b.changed.wait(lock, [&] { return b.failed || band < b.completedBands; });
                    if (b.failed)
                        return;
                }
                const int y0 = band * b.bandHeight;
                const QImage rows(b.outRows[size_t(y0)], b.width, b.bandEnd(band) - y0,
                                  qsizetype(rowBytes), resultFormat);
                const bool written =
                    preparedBands ? encoder.writePrepared(prepared[size_t(band % b.bandBuffers)])
                                  : encoder.writeRows(rows);
                if (!written) {
                    b.fail(
                        ImageProblem::make(ImageProblem::Kind::WriteFailed, encoder.errorString()));
                    return;
                }
                if (thumbnail)
                    thumbnail->addRows(rows);
                std::lock_guard lock(b.mutex);
                b.encodedBands = band + 1;
                b.changed.notify_all();
            }
        });
    }

    // The mask as the blend reads it: grey, at the photo's upright size, its edge softened,
    // then in the stored layout.
    QImage weights;
    if (!job.mask.isNull()) {
        try {
            weights = MaskPlane::scaledGreen(job.mask, source.uprightSize());
            weights = MaskFeather::featherPlane(
                weights, floatSetting(job.settings, &CoreFilterObject::edgeBlurAmount));
            if (layouts.source != 1)
                weights = FlippedImage::RotateWithEXIF(weights, layouts.source);
            if (weights.isNull() || weights.size() != stored)
                throw std::bad_alloc();
            for (int y = 0; y < b.height; ++y)
                b.maskRows[size_t(y)] = weights.constScanLine(y);
        } catch (const std::bad_alloc &) {
            b.fail(ImageProblem::make(ImageProblem::Kind::NotEnoughMemory,
                                      QStringLiteral("Not enough memory to apply the effect to %1")
                                          .arg(source.displayName())));
        }
    }
    {
        std::lock_guard lock(b.mutex);
        b.maskReady = true;
        b.changed.notify_all();
    }

    // A GIF's palette comes from rows spread over the picture, made ahead of the others (while
    // the decoder fills its ring for them).
    if (gifStrips && !b.failed) {
        try {
            const std::vector<int> wanted = GifEncoder::paletteRows(stored);
            std::vector<uchar> sample;
            ImageProblem problem;
            // The decoder thread fills the shared row table; the rows ahead get their own.
            if (!composeRowsAhead(wanted, source, decodesRows,
                                  decodesRows ? std::vector<const uchar *>(size_t(b.height))
                                              : b.photoRows,
                                  b.maskRows, composition.get(), b.bandHeight, workers, rowBytes,
                                  sample, &problem)) {
                b.fail(problem);
            } else {
                std::vector<const uchar *> rows(wanted.size());
                for (size_t i = 0; i < rows.size(); ++i)
                    rows[i] = sample.data() + i * rowBytes;
                QString error;
                if (!gifStrips->makePalette(rows.data(), qsizetype(rowBytes), &error))
                    b.fail(ImageProblem::make(ImageProblem::Kind::WriteFailed, error));
            }
        } catch (const std::bad_alloc &) {
            b.fail(ImageProblem::make(ImageProblem::Kind::NotEnoughMemory,
                                      QStringLiteral("Not enough memory to apply the effect to %1")
                                          .arg(source.displayName())));
        }
        // What the rows ahead held (a decoder, its ring, the quantiser's tables) is free but
        // would stay with the process in the threads' arenas, beside all the composition needs.
        malloc_trim(0);
    }

    // The strips whose rows are all composed, each by the worker that claims it; a band's
    // buffer is free again once every strip it holds rows of is compressed.
    const auto compressReadyStrips = [&] {
        for (;;) {
            int strip = 0;
            int scratch = 0;
            {
                std::lock_guard lock(b.mutex);
                const int composedRows = std::min(b.height, b.completedBands * b.bandHeight);
                // With no scratch free, a worker holding one claims the strip when it is done.
                if (b.failed || b.freeScratch.empty() || b.nextStrip >= stripCount ||
                    std::min(b.height, (b.nextStrip + 1) * rowsPerStrip) > composedRows)
                    return;
                strip = b.nextStrip++;
                scratch = b.freeScratch.back();
                b.freeScratch.pop_back();
            }
            try {
                const uchar *const *rows =
                    b.outRows.data() + size_t(strip) * size_t(rowsPerStrip) - rowsBefore(strip);
                if (heldCompact) {
                    const int first = strip * rowsPerStrip;
                    const int end = std::min(b.height, first + rowsPerStrip);
                    for (int y = first; y < end; ++y) {
                        const auto *from = reinterpret_cast<const QRgb *>(rows[y - first]);
                        uchar *to = heldBits + qsizetype(y) * heldStride;
                        for (int x = 0; x < b.width; ++x, to += 3) {
                            to[0] = uchar(qRed(from[x]));
                            to[1] = uchar(qGreen(from[x]));
                            to[2] = uchar(qBlue(from[x]));
                        }
                    }
                } else if (strips) {
                    strips->compress(strip, rows, qsizetype(rowBytes),
                                     *tiffScratch[size_t(scratch)]);
                } else if (pngStrips) {
                    pngStrips->compress(strip, rows, qsizetype(rowBytes),
                                        *pngScratch[size_t(scratch)]);
                } else if (gifStrips) {
                    gifStrips->compress(strip, rows, qsizetype(rowBytes),
                                        *gifScratch[size_t(scratch)]);
                } else {
                    const int first = strip * rowsPerStrip;
                    const int end = std::min(b.height, first + rowsPerStrip);
                    std::vector<uchar> &bytes = bmpScratch[size_t(scratch)];
                    bytes.resize(size_t(end - first) * size_t(bmpLayout->stride()));
                    bmpLayout->fill(
                        first, end,
                        [&](int y, uchar *out) {
                            PixelRowSource::readLine(rows[y - first], b.width, qsizetype(rowBytes),
                                                     resultFormat, bmpLayout->pixels(), out);
                        },
                        bytes.data());
                    if (!bmpFile->writeAt(bmpLayout->rowOffset(end - 1), bytes.data(),
                                          bytes.size()))
                        b.fail(bmpFile->failure().problem);
                }
            } catch (...) {
                std::lock_guard lock(b.mutex);
                b.freeScratch.push_back(scratch);
                throw;
            }
            std::lock_guard lock(b.mutex);
            b.freeScratch.push_back(scratch);
            b.stripDone[size_t(strip)] = 1;
            while (b.stripsDone < stripCount && b.stripDone[size_t(b.stripsDone)])
                ++b.stripsDone;
            // Rows the next strip reads stay.
            b.encodedBands =
                b.stripsDone == stripCount
                    ? b.bands
                    : (b.stripsDone * rowsPerStrip - rowsBefore(b.stripsDone)) / b.bandHeight;
            b.changed.notify_all();
        }
    };

    report(ExportPipeline::Stage::Blurring);
    const int tasks = b.bands * b.strips;
    ParallelWork::run(workers, workers, [&] {
        std::shared_ptr<BandedComposition::Worker> tiles =
            composition ? composition->makeWorker() : nullptr;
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
                        b.changed.wait(lock, [&] {
                            return b.failed ||
                                   (b.maskReady && b.decoded >= needed &&
                                    (b.bandBuffers == 0 || band < b.encodedBands + b.bandBuffers));
                        });
                        if (b.failed)
                            return;
                        if (b.bandBuffers > 0 && !b.started[size_t(band)]) {
                            uchar *buffer = bandStore.get() + size_t(band % b.bandBuffers) *
                                                                  size_t(b.bandHeight) * rowBytes;
                            for (int y = band * b.bandHeight; y < b.bandEnd(band); ++y)
                                b.outRows[size_t(y)] =
                                    buffer + size_t(y - band * b.bandHeight) * rowBytes;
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
                            std::memcpy(b.outRows[size_t(y)], b.photoRows[size_t(y)], rowBytes);
                    }
                    bool lastTile = false;
                    {
                        std::lock_guard lock(b.mutex);
                        lastTile = ++b.tilesDone[size_t(band)] == b.strips;
                        if (lastTile && !preparedBands)
                            b.markReady(band);
                    }
                    if (lastTile && preparedBands) {
                        // The band's buffer and its slot stay until the encoder has taken it.
                        const QImage rows(b.outRows[size_t(y0)], b.width, y1 - y0,
                                          qsizetype(rowBytes), resultFormat);
                        QString error;
                        if (!encoder.prepare(rows, prepared[size_t(band % b.bandBuffers)],
                                             &error)) {
                            b.fail(ImageProblem::make(ImageProblem::Kind::WriteFailed, error));
                            return;
                        }
                        std::lock_guard lock(b.mutex);
                        b.markReady(band);
                    }
                    if (viaStrips)
                        compressReadyStrips();
                }
            } catch (const std::bad_alloc &) {
                b.fail(
                    ImageProblem::make(ImageProblem::Kind::NotEnoughMemory,
                                       QStringLiteral("Not enough memory to apply the effect to %1")
                                           .arg(source.displayName())));
            }
        });
    });
    report(ExportPipeline::Stage::Blending);
    if (decoderThread.joinable())
        decoderThread.join();
    if (encoderThread.joinable())
        encoderThread.join();
    weights = QImage();
    ring.reset();
    tiffScratch.clear();
    pngScratch.clear();
    gifScratch.clear();
    bmpScratch.clear();
    // What was written, or why nothing was.
    const auto writtenAs = [&](ImageWriteResult written) {
        result.written = std::move(written);
        result.written->writtenPath = job.target.path;
        return result;
    };
    // A BMP piece the disk refused: the rendering was made, the file could not be written.
    if (bmpFile && !bmpFile->isGood()) {
        result.rendered = true;
        return writtenAs(bmpFile->failure());
    }
    if (b.failed) {
        result.problem = b.problem;
        return result;
    }
    result.rendered = true;
    if (decodesRows && !rowDecoder.damageWarning(source.displayName()).isEmpty())
        result.warnings << rowDecoder.damageWarning(source.displayName());

    report(ExportPipeline::Stage::Writing);
    ImageFileWriter::Encoded encoded;
    encoded.orientation = layouts.written;
    // Formats that keep no stored layout get the pixels upright: a PNG, GIF or BMP has them
    // turned as its encoder reads them, a TIFF from a turned copy. A JPEG keeps the stored one.
    const int turn = !streamsOut && layouts.written == 1 ? layouts.source : 1;
    encoded.pixelSize = turn == 1 ? stored : source.uprightSize();
    QString encodingError;
    bandStore.reset();
    wholePhoto = QImage();
    QImage written = std::move(wholeResult);
    if (streamsOut) {
        encoded.bytes = encoder.finish();
        encodingError = encoder.errorString();
        if (thumbnail)
            encoded.thumbnail = [&thumbnail] { return thumbnail->thumbnail(); };
    } else if (bmpFile) {
        // Every row is in the file: it goes in place as it is.
        return writtenAs(bmpFile->commit());
    } else if (gifStrips) {
        encoded.bytes = gifStrips->encode(&encodingError);
        gifStrips.reset();
    } else if (pngStrips) {
        encoded.bytes = pngStrips->encode(dotsPerMeter, colorSpace, &encodingError);
        pngStrips.reset();
    } else if (strips) {
        encoded.bigTiff = strips->isBig();
        encoded.encodeTiff = [store = std::move(*strips), colorSpace,
                              dotsPerMeter](const QByteArray &metadata, QString *error) {
            return store.encode(dotsPerMeter, colorSpace, error, metadata);
        };
        strips.reset();
    } else if (format == ImageFileFormat::TIFF) {
        if (turn != 1)
            written =
                ImageOrientation::transformed(written, ImageOrientation::transformationFor(turn));
        encoded.bigTiff = TiffEncoder::needsBigTiff(written);
        encoded.encodeTiff = [pixels = std::make_shared<QImage>(std::move(written)),
                              &job](const QByteArray &metadata, QString *error) {
            return TiffEncoder::encode(ImageFileWriter::encoderView(*pixels, job.writing), 0, error,
                                       metadata);
        };
    } else {
        // A view of `written`'s pixels, which stay until it is encoded.
        QImage view = ImageFileWriter::encoderView(written, job.writing);
        if (format == ImageFileFormat::BMP) {
            // Its rows straight into the file, as the bands' are.
            SafeFileWriter::StagedFile file(job.target.path);
            const bool made =
                file.isGood() && BmpEncoder::encodeInto(
                                     view,
                                     [&file](qint64 at, const uchar *data, size_t size) {
                                         return file.writeAt(at, data, size);
                                     },
                                     0, &encodingError, turn);
            return writtenAs(made            ? file.commit()
                             : file.isGood() ? ImageWriteResult::failure(encodingError)
                                             : file.failure());
        }
        if (format == ImageFileFormat::GIF) {
            // The pixels go once every strip is made, before the file is put together.
            std::optional<GifEncoder::StripStore> store =
                GifEncoder::StripStore::fromPicture(view, 0, &encodingError, turn);
            view = QImage();
            written = QImage();
            if (store)
                encoded.bytes = store->encode(&encodingError);
        } else {
            encoded.bytes =
                PngEncoder::encode(view, 0, &encodingError, PngEncoder::deflateLevel, turn);
        }
    }
    if (encoded.bytes.isEmpty() && !encoded.encodeTiff)
        return writtenAs(ImageWriteResult::failure(encodingError));
    bool orientationLost = false;
    writtenAs(ImageFileWriter::writeEncodedFile(format, job.target.path, std::move(encoded),
                                                job.writing, [&orientationLost] {
                                                    orientationLost = true;
                                                    return QByteArray();
                                                }));
    if (orientationLost) {
        result.written.reset();
        result.needsWholePicture = true;
    }
    return result;
}

} // namespace StreamedExport
