// Looking for faces in a 12 MP photo (4000 x 3000 JPEG, stored turned with orientation 6)
// against rendering the same photo with a mask, in the same run, and their ratio (target: at
// most 0.5 at all cores): once as for one photo (cascades read for the search), once as in a
// batch (cascades kept from the last search). After the benchmarks, a series of rounds that
// alternate a render and both searches gives the medians and their ratio beside the load; before
// all, the memory one search takes at its peak in a fresh process. For 2 cores:
// taskset -c 4,5 build/bench/bench_facedetect (--rounds N, 7 unless given; --benchmark_filter=^$
// for the series alone)
#include "BenchRuns.h"
#include "PhotoLikeImage.h"
#include "cli/PhotoRender.h"
#include "cli/RenderOptions.h"
#include "detect/FaceDetector.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <exiv2/exiv2.hpp>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString photo;
    QImage mask;
    std::shared_ptr<FaceDetector> detector; // reads its cascades for each search, as one photo
    std::shared_ptr<FaceDetector> keeping;  // keeps them for the next, as a batch

    Fixture()
    {
        photo = dir.filePath(QStringLiteral("IMG_12MP.JPG"));
        {
            QImageWriter writer(photo, "jpeg");
            writer.setQuality(90);
            writer.write(photoLikeImage(QSize(4000, 3000)));
        }
        auto image = Exiv2::ImageFactory::open(photo.toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
        // A few faces' worth of mask, as detection gives it.
        mask = QImage(3000, 4000, QImage::Format_Grayscale8);
        mask.fill(0);
        for (int y = 800; y < 1400; ++y)
            std::fill_n(mask.scanLine(y) + 600, 1800, uchar(255));
        QString error;
        detector = FaceDetector::loadConfigured(&error);
        keeping = FaceDetector::loadConfigured(&error, FaceDetector::Cascades::KeptForTheNext);
        if (!detector || !keeping)
            qFatal("%s", qPrintable(error));
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// One search as the command line runs it (the photo opened for it); the faces found.
size_t detectOnce(const FaceDetector &detector)
{
    const std::shared_ptr<const ImageSource> source = ImageSource::open(fixture().photo);
    const FaceSearch search = detector.find(*source);
    benchmark::DoNotOptimize(search.boxes.data());
    return search.boxes.size();
}

void renderOnce(const std::shared_ptr<CoreFilterObject> &settings)
{
    Fixture &f = fixture();
    PhotoRender::Job job;
    job.input = f.photo;
    job.output = f.dir.filePath(QStringLiteral("out.jpg"));
    job.mask = f.mask;
    job.settings = settings;
    const PhotoRender::Result result = PhotoRender::run(job);
    if (result.code != 0)
        qFatal("%s", qPrintable(result.message));
}

// The settings `brushveil render` takes when no effect option is given.
std::shared_ptr<CoreFilterObject> renderSettings()
{
    const auto parsed =
        RenderOptionsParser::parse({QStringLiteral("in.jpg"), QStringLiteral("out.jpg")});
    return std::get<RenderOptions>(parsed).settings();
}

void Detect(benchmark::State &state, bool kept)
{
    Fixture &f = fixture();
    const FaceDetector &detector = kept ? *f.keeping : *f.detector;
    for (auto _ : state)
        state.counters["faces"] = double(detectOnce(detector));
}
BENCHMARK_CAPTURE(Detect, one_photo, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(Detect, batch, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The part of Detect that is the decoding of the copy searched.
void DecodeForSearch(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const std::shared_ptr<const ImageSource> source = ImageSource::open(f.photo);
        const ImageSource::Decoded decoded =
            source->decodeScaled(FaceDetector::workingSize(source->uprightSize()));
        benchmark::DoNotOptimize(decoded.image.constBits());
    }
}
BENCHMARK(DecodeForSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void Render(benchmark::State &state)
{
    const std::shared_ptr<CoreFilterObject> settings = renderSettings();
    for (auto _ : state)
        renderOnce(settings);
}
BENCHMARK(Render)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The process's resident memory now and at its peak since the peak was last reset, in bytes.
std::pair<qint64, qint64> residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 now = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            const qint64 kb = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
            if (line.startsWith("VmRSS:"))
                now = kb;
            else if (line.startsWith("VmHWM:"))
                peak = kb;
        }
    return {now, peak};
}

void printPeakOfOneSearch()
{
    Fixture &f = fixture();
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        std::printf("peak memory of one search: unknown (no /proc/self/clear_refs)\n");
        return;
    }
    reset.close();
    const qint64 before = residentMemory().first;
    detectOnce(*f.detector);
    const qint64 peak = residentMemory().second;
    std::printf("peak memory of one search in a fresh process: %.0f MB above the %.0f MB held "
                "before\n",
                double(peak - before) / (1 << 20), double(before) / (1 << 20));
}

// Render, one-photo search and batch search in turn, `rounds` times.
void printSeries(int rounds)
{
    Fixture &f = fixture();
    const std::shared_ptr<CoreFilterObject> settings = renderSettings();
    std::vector<double> render, one, batch;
    const QString loadBefore = BenchRuns::loadAverage();
    const auto seconds = [](const auto &work) {
        QElapsedTimer clock;
        clock.start();
        work();
        return clock.nsecsElapsed() / 1e9;
    };
    for (int round = 0; round < rounds; ++round) {
        render.push_back(seconds([&] { renderOnce(settings); }));
        one.push_back(seconds([&] { detectOnce(*f.detector); }));
        batch.push_back(seconds([&] { detectOnce(*f.keeping); }));
    }
    const double r = BenchRuns::median(render);
    std::printf("series of %d rounds on %d cores, load %s before, %s after:\n", rounds,
                BenchRuns::coresAllowed(), qPrintable(loadBefore),
                qPrintable(BenchRuns::loadAverage()));
    for (const auto &[name, times] : {std::pair{"one photo", one}, std::pair{"batch", batch}})
        std::printf("  detection (%s) / render, medians: %.3f s / %.3f s = %.2f\n", name,
                    BenchRuns::median(times), r, BenchRuns::median(times) / r);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.info=false;default.debug=false");
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
            std::copy(argv + i + 2, argv + argc + 1, argv + i);
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    printPeakOfOneSearch();
    benchmark::RunSpecifiedBenchmarks();
    printSeries(rounds);
    benchmark::Shutdown();
    return 0;
}
