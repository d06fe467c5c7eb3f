// The phone and camera formats read in this process (ImageSource: one reading of the file,
// then the decode to what the editor and the export use) against the libraries' own
// command-line tools in the same run: heif-convert (HEIC and AVIF, into y4m: its decode without
// the RGB conversion ours does), djxl (into PPM) and dcraw_emu (camera white balance, 16-bit,
// the same sRGB curve, into PPM). The files are made from a generated photo-like picture; a
// process's start and its writing of a raw file count against the peer. Medians of alternated
// runs, with the ratio. Run it at full cores and under `taskset -c 0,1`.
//
//   bench_decoders [--megapixels 12] [--runs 5]
#include "BenchRuns.h"
#include "PhotoLikeImage.h"
#include "imagefiles/ImageSource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <vector>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecCases.h"

namespace {

using BenchRuns::coresAllowed;
using BenchRuns::loadAverage;
using BenchRuns::median;

// Wall time of one process; negative when it failed.
double runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Ours: the file opened and read once, then decoded upright.
double runOurs(const QString &path, QSize *size)
{
    QElapsedTimer timer;
    timer.start();
    ImageProblem problem;
    const auto source = ImageSource::open(path, &problem);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(problem.message));
        return -1;
    }
    const ImageSource::Decoded decoded = source->decode();
    if (decoded.image.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(decoded.problem.message));
        return -1;
    }
    *size = decoded.image.size();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double megapixels = 12;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--megapixels"))
            megapixels = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3)));
    const QSize size(width, width * 3 / 4);
    QTemporaryDir dir;
    std::printf("decoders: %d x %d, %d runs, %d cores allowed of %d, load %s\n", size.width(),
                size.height(), runs, coresAllowed(), QThread::idealThreadCount(),
                qPrintable(loadAverage()));

    const QImage picture = photoLikeImage(size);
    const std::vector<PhotoCodecCases::Case> cases = PhotoCodecCases::make(picture, dir);

    for (const PhotoCodecCases::Case &c : cases) {
        const QString peer = QStandardPaths::findExecutable(c.peer);
        std::vector<double> ours;
        std::vector<double> theirs;
        QSize decoded;
        for (int r = 0; r < runs + 1; ++r) {
            const double a = runOurs(c.file, &decoded);
            const double b = peer.isEmpty() ? -1 : runProcess(peer, c.peerArguments);
            if (r == 0)
                continue; // the warm-up
            if (a >= 0)
                ours.push_back(a);
            if (b >= 0)
                theirs.push_back(b);
        }
        const double o = median(ours);
        const double t = median(theirs);
        std::printf("  %-8s %7.1f KB  ours %7.3f s (%d x %d)   %-12s %7.3f s   ours/peer %5.2f\n",
                    c.name, double(QFile(c.file).size()) / 1024, o, decoded.width(),
                    decoded.height(), c.peer.toLatin1().constData(), t, o / t);
    }
    return 0;
}
