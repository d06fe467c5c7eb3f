// The five encoders against their peers on a generated photo-like picture, in one run: our
// encode plus the safe write that an export does, then the same picture through each peer that
// is installed (vips, ImageMagick as command-line processes from an uncompressed input, their
// reading of that input measured apart and taken off; OpenCV's imwrite in this process).
// Medians of alternated runs, with ratios. Run it at full cores and under `taskset -c 0,1`.
//
//   bench_encoders [--megapixels 24] [--runs 3] [--formats png,tiff,gif,bmp,jpeg] [--png-levels]
//                  [--deep] [--detailed] [--with-metadata] [--write-inputs DIR [--full-mask]]
//
// --with-metadata also times our JPEG, TIFF and PNG written the way an export writes them: with
// a camera's metadata (CameraMetadata) carried over from a source photo, a new EXIF thumbnail
// for the JPEG, and the check of the written metadata.
// --write-inputs writes the picture as DIR/photo.jpg (quality 0.9) and a soft mask over about
// 42 % of it at the editor's preview size as DIR/mask.png, for export_vs_floor.sh, and stops;
// with --with-metadata the photo carries a camera's metadata, with --full-mask the mask has the
// photo's own size. --detailed makes the picture with text and a stronger grain.
#include "BenchRuns.h"
#include "CameraMetadata.h"
#include "PhotoLikeImage.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/PngEncoder.h"
#include "imagefiles/SafeFileWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sched.h>
#include <vector>
#ifdef BV_HAVE_OPENCV
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Sample
{
    double seconds = 0;
    qint64 bytes = 0;
};

using BenchRuns::coresAllowed;
using BenchRuns::loadAverage;
using BenchRuns::median;

// Finds a peer's program; the result is empty when it is not installed, which the callers take as
// "leave this peer out".
QString tool(const QString &name)
{
    // The distribution's own binary when it is there.
    const QString system = QStringLiteral("/usr/bin/") + name;
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(name);
}

// ImageMagick's distribution policy caps a picture's pixel cache well below 100 MP; the peer
// gets room for the pictures of this benchmark.
QString magickPolicyFolder()
{
    // Both statics are set up on the first call, so the policy is written once, and the folder
    // stays until the program ends because later child processes still read it.
    static QTemporaryDir folder;
    static const bool written = [] {
        QFile policy(folder.filePath(QStringLiteral("policy.xml")));
        if (!policy.open(QIODevice::WriteOnly))
            return false;
        policy.write("<policymap>\n"
                     "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                     "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                     "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
                     "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                     "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                     "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                     "</policymap>\n");
        return true;
    }();
    return written ? folder.path() : QString();
}

// Wall time of one process; negative when it failed.
double runProcess(const QString &program, const QStringList &arguments)
{
    // The environment, and with it the policy file on the first call, is prepared before the timer
    // starts, so neither counts as the peer's time.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), magickPolicyFolder());
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // Waits without a time limit, since a large picture can take long. A program that cannot be
    // started makes the wait itself fail, and the exit code only has a meaning after a normal
    // exit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Peak signal-to-noise ratio in dB over the three colour channels at 8 bits. A mean squared error
// of 65.025 gives 10 * log10(65025 / 65.025) = 30 dB. Pictures of different sizes give NAN, which
// also covers a file that could not be read back, as its image is null.
double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return NAN;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * double(x.width()) * x.height());
    // Identical pictures would divide by zero, so they are reported as 99 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One competitor for one format. The function writes the picture to the given path and returns its
// own time, already less the reading of the input where that applies; the extension matters
// because the tools choose the format by the file name.
struct Peer
{
    QString name;
    std::function<double(const QString &out)> run; // seconds, negative on failure
    QString extension;
};

// The name is what --formats is matched against and what the results are printed under; the
// extension goes to the files written.
struct Format
{
    QString name;
    ImageFileFormat format;
    QString extension;
};

} // namespace

// Makes the picture, then takes one of three paths: --write-inputs saves a photo and a mask and
// stops, --png-levels prints its table and stops, and otherwise the peers' inputs are prepared and
// the formats are measured one after another. A failure on our own side ends the program with 1,
// while a peer's failure in the measuring loop only costs that peer its sample.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The pictures read back for PSNR are far above Qt's default allocation limit.
    QImageReader::setAllocationLimit(0);
    const QStringList args = app.arguments();
    // Returns the argument after the name; a name that is absent or stands last on the command
    // line gives the fallback.
    const auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const double megapixels =
        option(QStringLiteral("--megapixels"), QStringLiteral("24")).toDouble();
    const int runs = option(QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const QStringList formats =
        option(QStringLiteral("--formats"), QStringLiteral("png,tiff,gif,bmp,jpeg"))
            .split(QLatin1Char(','));
    const bool deep = args.contains(QStringLiteral("--deep"));
    const bool withMetadata = args.contains(QStringLiteral("--with-metadata"));
    const bool detailed = args.contains(QStringLiteral("--detailed"));

    // 3:2 like a camera: 24 MP is 6000 x 4000.
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    const QSize size(int(std::lround(height * 1.5)), height);
    // Holds the inputs and the encoded files, and is removed with its contents when main returns,
    // on the early returns as well.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench-encoders-XXXXXX")));
    std::printf("BrushVeil encoders, %d x %d (%.1f MP%s%s), %d cores allowed, load %s\n",
                size.width(), size.height(), size.width() * double(size.height()) / 1e6,
                deep ? ", 16-bit" : "", detailed ? ", detailed" : "", coresAllowed(),
                qPrintable(loadAverage()));
    QElapsedTimer made;
    made.start();
    const QImage photo = photoLikeImage(size, deep, detailed);
    std::printf("picture generated in %.2f s\n", double(made.elapsed()) / 1000.0);

    const QString inputs = option(QStringLiteral("--write-inputs"), QString());
    if (!inputs.isEmpty()) {
        // By default the mask is fitted into 1400 x 900 with the photo's proportions: 6000 x 4000
        // gives 1350 x 900.
        const QSize fitted = args.contains(QStringLiteral("--full-mask"))
                                 ? size
                                 : size.scaled(QSize(1400, 900), Qt::KeepAspectRatio);
        QImage mask(fitted, QImage::Format_RGB32);
        qint64 covered = 0;
        for (int y = 0; y < fitted.height(); ++y) {
            for (int x = 0; x < fitted.width(); ++x) {
                // Soft-edged strokes: a smooth field cut at a level, with a ramp for the rim.
                const double u = double(x) / fitted.width(), v = double(y) / fitted.height();
                // Two waves of amplitude 0.25 around 0.5 keep the field within 0 and 1. It depends
                // on relative coordinates, so the strokes have the same shape at either mask size.
                const double field = 0.5 + 0.25 * std::sin(u * 9.0 + std::sin(v * 5.0)) +
                                     0.25 * std::cos(v * 7.0 - u * 3.0);
                // The ramp runs from 0 at a field of 0.555 to 255 at 0.635; the clamp flattens
                // everything outside it.
                const int g = std::clamp(int((field - 0.555) * 255.0 / 0.08), 0, 255);
                // Counts pixels in the upper half of the ramp, so the printed share takes the
                // strokes' edge at about half strength.
                covered += g > 127;
                mask.setPixel(x, y, qRgb(g, g, g));
            }
        }
        QString error;
        const QByteArray jpeg = ImageEncoder::encode(photo, ImageFileFormat::JPEG, 0.9f, &error);
        // The order matters: the metadata is added in place, so the JPEG has to be on disk first.
        // The first step that fails skips the rest.
        if (jpeg.isEmpty() || !SafeFileWriter::writeFile(inputs + "/photo.jpg", jpeg) ||
            !mask.save(inputs + "/mask.png") ||
            (withMetadata && !addCameraMetadata(inputs + "/photo.jpg")))
            return 1;
        std::printf("wrote %s/photo.jpg%s and mask.png (%.0f %% of the picture)\n",
                    qPrintable(inputs), withMetadata ? " with a camera's metadata" : "",
                    100.0 * double(covered) / (fitted.width() * fitted.height()));
        return 0;
    }

    if (args.contains(QStringLiteral("--png-levels"))) {
        std::printf("\nPNG level   time (s)   size (MB)\n");
        // Measures the encoder alone, into memory, without the file write that the main comparison
        // includes.
        for (int level = 1; level <= 9; ++level) {
            std::vector<double> times;
            qint64 bytes = 0;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer timer;
                timer.start();
                bytes = PngEncoder::encode(photo, 0, nullptr, level).size();
                times.push_back(double(timer.nsecsElapsed()) / 1e9);
            }
            // With an even number of runs the median is the upper of the middle two: 0.9, 1.0, 1.4
            // and 2.0 s print as 1.4. The size is that of the last run.
            std::printf("%9d   %8.3f   %9.2f\n", level, median(times), double(bytes) / 1e6);
        }
        return 0;
    }

    // Uncompressed inputs for the command-line peers.
    const QString ppm = dir.filePath(QStringLiteral("in.ppm"));
    const QString vipsInput = dir.filePath(QStringLiteral("in.v"));
    const QString vips = tool(QStringLiteral("vips"));
    const QString convert = tool(QStringLiteral("convert"));
    // Needed when either tool is there, because the input for vips is itself converted from this
    // file.
    if (!vips.isEmpty() || !convert.isEmpty())
        photo.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888)
            .save(ppm, "PPM");
    // Gives vips its own uncompressed format to read; without that file none of its measurements
    // could run, so a failure ends the program.
    if (!vips.isEmpty() && runProcess(vips, {QStringLiteral("copy"), ppm, vipsInput}) < 0)
        return 1;
    double vipsRead = 0, convertRead = 0;
    // Averaging has to read every pixel but writes no picture, so its time stands for starting
    // vips and reading the input.
    if (!vips.isEmpty())
        vipsRead = runProcess(vips, {QStringLiteral("avg"), vipsInput});
    if (!convert.isEmpty()) {
        std::vector<double> reads;
        // The null: target discards the picture, which leaves the start of the process and the
        // reading of the input.
        for (int r = 0; r < runs; ++r)
            reads.push_back(runProcess(convert, {ppm, QStringLiteral("null:")}));
        convertRead = median(reads);
    }
    std::printf("peers: vips %s, ImageMagick %s, OpenCV %s; reading their input: vips %.3f s, "
                "ImageMagick %.3f s (taken off their times)\n",
                vips.isEmpty() ? "absent" : "yes", convert.isEmpty() ? "absent" : "yes",
#ifdef BV_HAVE_OPENCV
                "yes",
#else
                "absent",
#endif
                vipsRead, convertRead);

    // The export's writing context: a photo with a camera's metadata as the source.
    ImageExportContext metadataContext;
    // A small stand-by photo, 750 x 500 for a 24 MP picture, is enough here: the export takes only
    // the metadata from it, and the pixels come from the full picture. The metadata has to be in
    // the file before PhotoFile opens it.
    if (withMetadata) {
        const QString source = dir.filePath(QStringLiteral("camera.jpg"));
        QString error;
        if (!SafeFileWriter::writeFile(source,
                                       ImageEncoder::encode(photo.scaled(size / 8),
                                                            ImageFileFormat::JPEG, 0.9f, &error)) ||
            !addCameraMetadata(source))
            return 1;
        const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(source);
        metadataContext.sourceFilePath = source;
        metadataContext.metaInfoDict = file->metaInfoDict();
        metadataContext.source = file->source();
    }

    // The results are printed in the order of this table; --formats only selects from it.
    const std::vector<Format> table = {{"png", ImageFileFormat::PNG, "png"},
                                       {"tiff", ImageFileFormat::TIFF, "tif"},
                                       {"gif", ImageFileFormat::GIF, "gif"},
                                       {"bmp", ImageFileFormat::BMP, "bmp"},
                                       {"jpeg", ImageFileFormat::JPEG, "jpg"}};
#ifdef BV_HAVE_OPENCV
    // OpenCV's picture is converted once, ahead of the timed runs, so imwrite is measured without
    // it.
    cv::Mat mat;
    {
        const QImage rgb =
            photo.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
        // Borrows the QImage's memory without copying, with the image's own line length as the
        // step. RGB32 lies in memory as B, G, R, X on a little-endian machine and RGBX64 as R, G,
        // B, X, hence the two conversion codes below.
        cv::Mat view(rgb.height(), rgb.width(), deep ? CV_16UC4 : CV_8UC4,
                     const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
        cv::Mat bgr;
        cv::cvtColor(view, bgr, deep ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
        // cvtColor allocated its own pixels for this matrix, so it stays valid after the QImage
        // goes at the end of the block.
        mat = bgr;
    }
#endif

    for (const Format &format : table) {
        if (!formats.contains(format.name))
            continue;
        std::vector<Peer> peers;
        // Adds a command-line peer to the current format, or nothing when its program is absent.
        // The arguments come as a function because the output path is only known when a run
        // starts.
        const auto command = [&](const QString &program, const QString &name,
                                 std::function<QStringList(const QString &)> arguments,
                                 double readCost) {
            if (program.isEmpty())
                return;
            // Captures by value, since the function is called after this helper has returned and
            // its parameters are gone.
            peers.push_back({name,
                             [=](const QString &out) {
                                 const double t = runProcess(program, arguments(out));
                                 // Takes off the reading time: 2.0 s with 0.4 s of reading counts
                                 // as 1.6 s. A difference below zero becomes 0, so that it is not
                                 // mistaken for the negative value that marks a failure, which is
                                 // passed on unchanged.
                                 return t < 0 ? t : std::max(0.0, t - readCost);
                             },
                             format.extension});
        };
        if (format.name == QLatin1String("png")) {
            command(
                vips, QStringLiteral("vips"),
                [&](const QString &out) {
                    return QStringList{"copy", vipsInput, out};
                },
                vipsRead);
            command(
                convert, QStringLiteral("ImageMagick"),
                [&](const QString &out) {
                    return QStringList{ppm, out};
                },
                convertRead);
        } else if (format.name == QLatin1String("tiff")) {
            command(
                vips, QStringLiteral("vips LZW"),
                [&](const QString &out) {
                    // vips takes its save options in brackets after the file name; they do not
                    // become part of it, so the size can be read from the plain path.
                    return QStringList{"copy", vipsInput, out + "[compression=lzw]"};
                },
                vipsRead);
            // The same compression on differences between neighbouring pixels, listed apart
            // because the predictor changes both time and size.
            command(
                vips, QStringLiteral("vips LZW+predictor"),
                [&](const QString &out) {
                    return QStringList{"copy", vipsInput,
                                       out + "[compression=lzw,predictor=horizontal]"};
                },
                vipsRead);
            command(
                convert, QStringLiteral("ImageMagick LZW"),
                [&](const QString &out) {
                    return QStringList{ppm, "-compress", "LZW", out};
                },
                convertRead);
        } else if (format.name == QLatin1String("gif")) {
            command(
                convert, QStringLiteral("ImageMagick"),
                [&](const QString &out) {
                    return QStringList{ppm, out};
                },
                convertRead);
        } else if (format.name == QLatin1String("bmp")) {
            command(
                convert, QStringLiteral("ImageMagick"),
                [&](const QString &out) {
                    return QStringList{ppm, out};
                },
                convertRead);
        } else if (format.name == QLatin1String("jpeg")) {
            command(
                vips, QStringLiteral("vips Q90"),
                [&](const QString &out) {
                    // Quality 90 for the peers corresponds to the 0.9 our encoder is given, so
                    // that the sizes can be compared.
                    return QStringList{"copy", vipsInput, out + "[Q=90]"};
                },
                vipsRead);
            command(
                convert, QStringLiteral("ImageMagick Q90"),
                [&](const QString &out) {
                    return QStringList{ppm, "-quality", "90", out};
                },
                convertRead);
        }
#ifdef BV_HAVE_OPENCV
        if (format.name != QLatin1String("gif")) {
            // Runs in this process from a prepared matrix, so there is no start or input reading
            // to take off. The matrix is captured by reference, which holds because the peers do
            // not outlive it.
            peers.push_back({QStringLiteral("OpenCV imwrite"),
                             [&, format](const QString &out) {
                                 std::vector<int> params;
                                 if (format.name == QLatin1String("jpeg"))
                                     params = {cv::IMWRITE_JPEG_QUALITY, 90};
                                 QElapsedTimer timer;
                                 timer.start();
                                 const bool ok = cv::imwrite(out.toStdString(), mat, params);
                                 return ok ? double(timer.nsecsElapsed()) / 1e9 : -1.0;
                             },
                             format.extension});
        }
#endif

        std::vector<double> ours, oursEncode, oursWithMetadata;
        qint64 oursBytes = 0, oursWithMetadataBytes = 0;
        // Asked for on the command line and possible in this format; otherwise the metadata
        // columns are left out.
        const bool timesMetadata = withMetadata && ImageFileFormats::carriesMetadata(format.format);
        std::vector<std::vector<double>> peerTimes(peers.size());
        std::vector<qint64> peerBytes(peers.size(), 0);
        const QString ourPath = dir.filePath(QStringLiteral("ours.") + format.extension);
        // Each round runs our encoder and then the peers in turn, so a change in the machine's
        // load falls on all of them and not on one alone.
        for (int r = 0; r < runs; ++r) {
            // An export usually writes a new file; replacing one also waits for the disk.
            QFile::remove(ourPath);
            QElapsedTimer timer;
            timer.start();
            QString error;
            const QByteArray bytes = ImageEncoder::encode(photo, format.format, 0.9f, &error);
            // A reading in passing: the timer goes on, so the figure pushed to ours below holds
            // the encode and the write together.
            const double encoded = double(timer.nsecsElapsed()) / 1e9;
            if (bytes.isEmpty() || !SafeFileWriter::writeFile(ourPath, bytes)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(format.name), qPrintable(error));
                return 1;
            }
            ours.push_back(double(timer.nsecsElapsed()) / 1e9);
            oursEncode.push_back(encoded);
            oursBytes = bytes.size();
            if (timesMetadata) {
                const QString path =
                    dir.filePath(QStringLiteral("ours-metadata.") + format.extension);
                QFile::remove(path);
                QElapsedTimer written;
                written.start();
                // Encoding, metadata and writing in one call, which is why its time is set against
                // our total and not against the encode alone.
                const ImageWriteResult result =
                    ImageFileWriter::saveImageInFormat(format.format, path, photo, metadataContext);
                if (!result.ok) {
                    std::fprintf(stderr, "%s with metadata: %s\n", qPrintable(format.name),
                                 qPrintable(result.errorString));
                    return 1;
                }
                oursWithMetadata.push_back(double(written.nsecsElapsed()) / 1e9);
                oursWithMetadataBytes = QFileInfo(path).size();
            }
            for (size_t p = 0; p < peers.size(); ++p) {
                // Named by index because one format can have two peers from the same program.
                const QString out =
                    dir.filePath(QStringLiteral("peer%1.").arg(p) + peers[p].extension);
                QFile::remove(out);
                const double t = peers[p].run(out);
                // Failed runs are left out of the median; if none succeeded, the median of the
                // empty list is NAN and the time and ratio print as such.
                if (t >= 0)
                    peerTimes[p].push_back(t);
                peerBytes[p] = QFileInfo(out).size();
            }
        }
        const double ourTime = median(ours);
        std::printf("\n%-5s  %-22s %8.3f s (encode %.3f)  %8.2f MB\n", qPrintable(format.name),
                    "BrushVeil", ourTime, median(oursEncode), double(oursBytes) / 1e6);
        if (timesMetadata)
            std::printf("       %-22s %8.3f s (the metadata adds %.3f)  %8.2f MB\n",
                        "BrushVeil with metadata", median(oursWithMetadata),
                        median(oursWithMetadata) - ourTime, double(oursWithMetadataBytes) / 1e6);
        for (size_t p = 0; p < peers.size(); ++p) {
            const double t = median(peerTimes[p]);
            // Ratios below 1 mean that ours is faster or smaller. The size is kept at 1 or more in
            // the divisor, for a peer that left no file.
            std::printf("       %-22s %8.3f s  time ours/peer %5.2f   size ours/peer %7.5f\n",
                        qPrintable(peers[p].name), t, ourTime / t,
                        double(oursBytes) / double(std::max<qint64>(1, peerBytes[p])));
        }
        // GIF is limited to a palette of 256 colours, so time and size say little without the
        // error against the original. The files read here are those left by the last run.
        if (format.name == QLatin1String("gif")) {
            const double our = psnr(QImage(ourPath), photo);
            std::printf("       PSNR against the full-colour picture: BrushVeil %.2f dB", our);
            for (size_t p = 0; p < peers.size(); ++p) {
                const QString out =
                    dir.filePath(QStringLiteral("peer%1.").arg(p) + peers[p].extension);
                std::printf(", %s %.2f dB", qPrintable(peers[p].name), psnr(QImage(out), photo));
            }
            std::printf("\n");
        }
        // Shows a format's results at once even when the output goes to a pipe or a file, as the
        // next format can take long.
        std::fflush(stdout);
    }
    // Printed again to compare with the load at the start: a clear difference suggests that other
    // work disturbed the figures, though the benchmark's own threads raise it too.
    std::printf("\nload at the end %s\n", qPrintable(loadAverage()));
    return 0;
}
