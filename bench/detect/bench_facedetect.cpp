// Looking for faces in a 12 MP photo (4000 x 3000 JPEG, stored turned with orientation 6)
// against rendering the same photo with a mask, in the same run, and their ratio (target: at
// most 0.5 at all cores): once as for one photo (cascades read for the search), once as in a
// batch (cascades kept from the last search). For 2 cores: taskset -c 0,1
// build/bench/bench_facedetect
#include "PhotoLikeImage.h"
#include "cli/PhotoRender.h"
#include "cli/RenderOptions.h"
#include "detect/FaceDetector.h"
#include "effects/CoreFilterObject.h"
#include "imagefiles/ImageSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <limits>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString photo;
    QImage mask;
    std::shared_ptr<FaceDetector> detector; // reads its cascades for each search, as one photo
    std::shared_ptr<FaceDetector> keeping;  // keeps them for the next, as a batch
    double fastestDetection = std::numeric_limits<double>::max();
    double fastestKeptDetection = std::numeric_limits<double>::max();
    double fastestRender = std::numeric_limits<double>::max();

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

void Detect(benchmark::State &state, bool kept)
{
    Fixture &f = fixture();
    const FaceDetector &detector = kept ? *f.keeping : *f.detector;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Opened for each run, as the command line does.
        const std::shared_ptr<const ImageSource> source = ImageSource::open(f.photo);
        const FaceSearch search = detector.find(*source);
        benchmark::DoNotOptimize(search.boxes.data());
        double &fastest = kept ? f.fastestKeptDetection : f.fastestDetection;
        fastest = std::min(fastest, clock.nsecsElapsed() / 1e9);
        state.counters["faces"] = double(search.boxes.size());
    }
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
    Fixture &f = fixture();
    // The settings `brushveil render` takes when no effect option is given.
    const auto parsed =
        RenderOptionsParser::parse({QStringLiteral("in.jpg"), QStringLiteral("out.jpg")});
    const std::shared_ptr<CoreFilterObject> settings = std::get<RenderOptions>(parsed).settings();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PhotoRender::Job job;
        job.input = f.photo;
        job.output = f.dir.filePath(QStringLiteral("out.jpg"));
        job.mask = f.mask;
        job.settings = settings;
        const PhotoRender::Result result = PhotoRender::run(job);
        if (result.code != 0)
            state.SkipWithError(qPrintable(result.message));
        f.fastestRender = std::min(f.fastestRender, clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(Render)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.info=false;default.debug=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Fixture &f = fixture();
    const double none = std::numeric_limits<double>::max();
    for (const auto &[name, fastest] :
         {std::pair{"one photo", f.fastestDetection}, std::pair{"batch", f.fastestKeptDetection}})
        if (fastest < none && f.fastestRender < none)
            std::printf("detection (%s) / render, fastest runs on %d threads: %.3f s / %.3f s = "
                        "%.2f\n",
                        name, QThread::idealThreadCount(), fastest, f.fastestRender,
                        fastest / f.fastestRender);
    benchmark::Shutdown();
    return 0;
}
