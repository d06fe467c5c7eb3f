// The batch form of the renderer on 16 photos of 12 MP (4000 x 3000 JPEGs, half of each
// painted, blur 60): one photo at a time (--jobs 1) against several at once (--jobs auto is
// the automatic choice, a photo for every second core), with the speed-up and the core count, and
// the process's peak memory after each case. Run the cases in the listed order for the peak
// figures: a later case can only raise them. The peer, when vips is installed, blurs each whole
// photo with a Gaussian of about the same reach, one process per photo after another, as a shell
// loop would (no mask, no metadata): a rough yardstick only.
#include "cli/RenderCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace {

constexpr int photoCount = 16;
const QSize photoSize(4000, 3000);

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Photo-like content that neither the encoder nor the blur can shortcut.
QImage syntheticPhoto(QSize size, quint32 salt)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = salt;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            line[x] = qRgb(qBound(0, 255 * x / size.width() + grain, 255),
                           qBound(0, 255 * y / size.height() + grain, 255),
                           qBound(0, int(salt % 200) + grain * 4, 255));
        }
    }
    return image;
}

struct Fixture
{
    QTemporaryDir dir;
    QStringList photos;
    QString mask;

    Fixture()
    {
        for (int i = 0; i < photoCount; ++i) {
            const QString photo =
                dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QImageWriter writer(photo, "jpeg");
            writer.setQuality(90);
            writer.write(syntheticPhoto(photoSize, quint32(1234 + i)));
            photos << photo;
        }
        QImage painted(800, 600, QImage::Format_RGB32);
        painted.fill(Qt::black);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 400; ++x)
                painted.setPixel(x, y, qRgb(255, 255, 255));
        mask = dir.filePath(QStringLiteral("mask.png"));
        painted.save(mask);
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

std::map<std::string, double> secondsPerCase;

void Batch(benchmark::State &state, const char *jobs)
{
    Fixture &f = fixture();
    const QString outputDir = f.dir.filePath(QStringLiteral("out"));
    QStringList arguments{"--output-dir", outputDir, "--mask", f.mask, "--overwrite"};
    if (qstrcmp(jobs, "auto") != 0)
        arguments << QStringLiteral("--jobs") << QLatin1String(jobs);
    arguments += f.photos;
    double total = 0;
    for (auto _ : state) {
        QString messages;
        QTextStream out(&messages);
        QTextStream err(&messages);
        QElapsedTimer clock;
        clock.start();
        if (runRenderCommand(arguments, out, err) != RenderExit::Success)
            state.SkipWithError(qPrintable(messages));
        total += double(clock.nsecsElapsed()) / 1e9;
    }
    secondsPerCase[jobs] = total / double(state.iterations());
    state.counters["photos_per_s"] = benchmark::Counter(
        double(photoCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

// vips gaussblur per photo, one process after another; sigma of half the disc's radius.
void PeerVips(benchmark::State &state)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty()) {
        state.SkipWithError("vips is not installed");
        for (auto _ : state) {
        }
        return;
    }
    Fixture &f = fixture();
    const double radius = 60.0 / 5.0 * photoSize.width() / 1000.0;
    const QString sigma = QString::number(radius / 2.0);
    QDir().mkpath(f.dir.filePath(QStringLiteral("peer")));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const QString &photo : f.photos) {
            const QString output =
                f.dir.filePath(QStringLiteral("peer/") + QFileInfo(photo).fileName());
            if (QProcess::execute(vips, {QStringLiteral("gaussblur"), photo,
                                         output + QStringLiteral("[Q=90]"), sigma}) != 0)
                state.SkipWithError("vips failed");
        }
        total += double(clock.nsecsElapsed()) / 1e9;
    }
    secondsPerCase["vips"] = total / double(state.iterations());
    state.counters["photos_per_s"] = benchmark::Counter(
        double(photoCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Batch, one_at_a_time, "1")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_CAPTURE(Batch, jobs_2, "2")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Batch, jobs_4, "4")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Batch, jobs_8, "8")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Batch, automatic, "auto")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(PeerVips)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.info=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto seconds = [](const char *name) {
        const auto it = secondsPerCase.find(name);
        return it == secondsPerCase.end() ? 0.0 : it->second;
    };
    std::printf("\n%d photos of %d x %d on %d cores:\n", photoCount, photoSize.width(),
                photoSize.height(), QThread::idealThreadCount());
    for (const char *name : {"2", "4", "8", "auto"}) {
        if (seconds("1") > 0 && seconds(name) > 0)
            std::printf("  speed-up of --jobs %s over one at a time: %.2fx\n", name,
                        seconds("1") / seconds(name));
    }
    if (seconds("vips") > 0 && seconds("auto") > 0)
        std::printf("  peer (vips gaussblur, one process a photo): %.2f s; batch form %.2f s, "
                    "ratio %.2fx\n",
                    seconds("vips"), seconds("auto"), seconds("vips") / seconds("auto"));
    return 0;
}
