// The memory budget against what an export really takes, for each decoder of its own: the
// admission estimate `brushveil render` makes (whole pictures and bands, with and without a
// mask, into TIFF) beside the peak resident memory /usr/bin/time -v reports for that very
// command, less the peak of the same command on a tiny photo (the program's own baseline). The
// libraries' own tools decoding the same file (heif-convert, djxl, dcraw_emu, ImageMagick into PPM)
// run in the same run as the peers. An estimate below the measured peak admits a photo that
// then fails mid-way.
//
//   bench_decodermemory [--megapixels 12] [--brushveil build/brushveil]
#include "BenchRuns.h"
#include "PhotoLikeImage.h"
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <vector>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecCases.h"

#include <tiffio.h>

namespace {

// Peak resident megabytes of one command, from /usr/bin/time -v; negative when it failed.
double peakMegabytes(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-v"), program} + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().right(600).constData());
        return -1;
    }
    for (const QByteArray &line : process.readAllStandardError().split('\n'))
        if (line.contains("Maximum resident set size"))
            return line.split(':').last().trimmed().toDouble() / 1024;
    return -1;
}

// The picture as 16-bit CMYK inks in tiles, without a profile.
bool writeCmykTiff(const QString &path, const QImage &picture)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const int tile = 256;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    std::vector<quint16> block(size_t(tile) * tile * 4);
    bool ok = true;
    for (int y0 = 0; y0 < picture.height(); y0 += tile)
        for (int x0 = 0; x0 < picture.width(); x0 += tile) {
            for (int y = 0; y < tile; ++y)
                for (int x = 0; x < tile; ++x) {
                    const QRgb p = picture.pixel(std::min(x0 + x, picture.width() - 1),
                                                 std::min(y0 + y, picture.height() - 1));
                    const int k = 255 - std::max({qRed(p), qGreen(p), qBlue(p)});
                    quint16 *ink = &block[size_t(y * tile + x) * 4];
                    ink[0] = quint16((255 - qRed(p) - k) * 257);
                    ink[1] = quint16((255 - qGreen(p) - k) * 257);
                    ink[2] = quint16((255 - qBlue(p) - k) * 257);
                    ink[3] = quint16(k * 257);
                }
            ok = ok && TIFFWriteTile(tif, block.data(), uint32_t(x0), uint32_t(y0), 0, 0) >= 0;
        }
    TIFFClose(tif);
    return ok;
}

// The estimate `brushveil render IN OUT.tif [--mask]` admits the photo with, in MB.
double estimateMegabytes(const QString &path, bool masked)
{
    const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(path);
    if (!file || !file->source())
        return -1;
    const QString tif = QStringLiteral("tif");
    const ImageExportContext writing = ExportPipeline::writingContext(*file, {tif}, tif, 1.0f);
    auto settings = std::const_pointer_cast<CoreFilterObject>(SliderTable::recordAtStart());
    const ImageLimits::Check check = ExportPipeline::admitWithoutRendering(
        *file->source(), masked, ImageFileFormat::TIFF, writing, settings);
    return double(check.problem.neededBytes) / (1024 * 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A child that only opens and decodes the photo, for the decoding's own peak.
    if (argc == 3 && QByteArray(argv[1]) == "--decode") {
        const auto source = ImageSource::open(QFile::decodeName(argv[2]));
        return source && !source->decode().image.isNull() ? 0 : 1;
    }
    double megapixels = 12;
    QString brushveil = QCoreApplication::applicationDirPath() + QStringLiteral("/../brushveil");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--megapixels"))
            megapixels = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--brushveil"))
            brushveil = args[i + 1];
    }
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3)));
    const QSize size(width, width * 3 / 4);
    QTemporaryDir dir;
    std::printf("decoder memory: %d x %d, %d cores allowed of %d, load %s\n", size.width(),
                size.height(), BenchRuns::coresAllowed(), QThread::idealThreadCount(),
                qPrintable(BenchRuns::loadAverage()));

    const QImage picture = photoLikeImage(size);
    const QString out = dir.filePath(QStringLiteral("out.tif"));
    const QString mask = dir.filePath(QStringLiteral("mask.png"));
    QImage maskImage(size, QImage::Format_Grayscale8);
    maskImage.fill(0);
    for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
        std::fill_n(maskImage.scanLine(y) + size.width() / 4, size.width() / 2, uchar(255));
    const QString tiny = dir.filePath(QStringLiteral("tiny.png"));
    if (!maskImage.save(mask) || !picture.copy(0, 0, 16, 16).save(tiny))
        return 1;
    const double baseline = peakMegabytes(brushveil, {QStringLiteral("render"), tiny, out});
    const QString self = QCoreApplication::applicationFilePath();
    const double decodeBaseline = peakMegabytes(self, {QStringLiteral("--decode"), tiny});
    std::printf("  baseline (16 x 16 PNG): %.0f MB resident, %.0f MB decoding alone\n", baseline,
                decodeBaseline);

    std::vector<PhotoCodecCases::Case> cases = PhotoCodecCases::make(picture, dir);
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.tif"));
    const QString peerOut = dir.filePath(QStringLiteral("peer"));
    const QString y4m = peerOut + QStringLiteral(".y4m");
    const QString ppm = peerOut + QStringLiteral(".ppm");
    const QString cjxl = QStandardPaths::findExecutable(QStringLiteral("cjxl"));
    // 10 and 16 bits, through Debian's encoders from a 16-bit PNG.
    const QString png16 = dir.filePath(QStringLiteral("photo16.png"));
    const QString heic10 = dir.filePath(QStringLiteral("photo10.heic"));
    const QString jxl16 = dir.filePath(QStringLiteral("photo16.jxl"));
    const bool deepPng = picture.convertToFormat(QImage::Format_RGBX64).save(png16);
    if (deepPng &&
        QProcess::execute(QStringLiteral("heif-enc"), {QStringLiteral("-b"), QStringLiteral("10"),
                                                       png16, QStringLiteral("-o"), heic10}) == 0)
        cases.push_back({"HEIC 10", heic10, QStringLiteral("heif-convert"), {heic10, y4m}});
    if (deepPng && !cjxl.isEmpty() &&
        QProcess::execute(cjxl, {png16, jxl16, QStringLiteral("--quiet")}) == 0)
        cases.push_back(
            {"JPEG XL 16", jxl16, QStringLiteral("djxl"), {jxl16, ppm, QStringLiteral("--quiet")}});
    if (writeCmykTiff(cmyk, picture))
        cases.push_back({"CMYK TIFF 16", cmyk, QStringLiteral("convert"), {cmyk, ppm}});

    std::printf("  %-13s %9s %-6s %9s %9s %9s   %-12s %9s\n", "file", "decoding", "mask",
                "estimate", "peak-base", "est/peak", "peer", "peer peak");
    for (const PhotoCodecCases::Case &c : cases) {
        const QString peer = QStandardPaths::findExecutable(c.peer);
        const double theirs = peer.isEmpty() ? -1 : peakMegabytes(peer, c.peerArguments);
        const double decoding =
            peakMegabytes(self, {QStringLiteral("--decode"), c.file}) - decodeBaseline;
        for (const bool masked : {false, true}) {
            QStringList arguments{QStringLiteral("render"), c.file, out};
            if (masked)
                arguments << QStringLiteral("--mask") << mask;
            const double peak = peakMegabytes(brushveil, arguments) - baseline;
            const double estimate = estimateMegabytes(c.file, masked);
            std::printf("  %-13s %6.0f MB %-6s %6.0f MB %6.0f MB %9.2f   %-12s %6.0f MB\n", c.name,
                        decoding, masked ? "yes" : "no", estimate, peak, estimate / peak,
                        c.peer.toLatin1().constData(), theirs);
        }
    }
    return 0;
}
