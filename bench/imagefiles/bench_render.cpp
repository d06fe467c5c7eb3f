// Full-resolution export of a 24 MP photo (6000 x 4000, stored turned with orientation 6):
// read, mask, blur 60, darkening, blend, orientation restore and writing with metadata.
// Time per format, and the process's peak resident memory so far (target: below 1 GB).
// For the peak of one format alone run it by itself: --benchmark_filter=Export/jpeg
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/PhotoFile.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <sys/resource.h>

namespace {

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Photo-like content: smooth gradients with fine grain, which neither the encoders nor the
// blur can shortcut.
QImage syntheticPhoto(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            line[x] = qRgb(qBound(0, 255 * x / size.width() + grain, 255),
                           qBound(0, 255 * y / size.height() + grain, 255),
                           qBound(0, 128 + grain * 4, 255));
        }
    }
    return image;
}

struct Fixture
{
    QTemporaryDir dir;
    QString photo;
    QImage mask;

    Fixture()
    {
        photo = dir.filePath(QStringLiteral("IMG_24MP.JPG"));
        {
            QImageWriter writer(photo, "jpeg");
            writer.setQuality(90);
            writer.write(syntheticPhoto(QSize(6000, 4000)));
        }
        auto image = Exiv2::ImageFactory::open(photo.toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->exifData()["Exif.Image.Make"] = std::string("Kestrel");
        image->writeMetadata();
        // The editor's mask comes from the fitted canvas: small, painted in the middle.
        mask = QImage(600, 900, QImage::Format_RGB32);
        mask.fill(Qt::black);
        for (int y = 200; y < 700; ++y)
            for (int x = 100; x < 500; ++x)
                mask.setPixel(x, y, qRgb(0, 255, 0));
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void Export(benchmark::State &state, const char *extension)
{
    Fixture &f = fixture();
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(f.photo);
    const std::shared_ptr<CoreFilterObject> settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60.0f);
    settings->setVignetteAmount(0.05f);
    ExportPipeline::Request request;
    request.imageUrl = f.photo;
    request.maskImage = f.mask;
    request.settings = settings;
    request.outputPath = f.dir.filePath(QStringLiteral("out.") + QLatin1String(extension));
    request.writing = ExportPipeline::writingContext(*photo,
                                                     {QStringLiteral("jpeg"),
                                                      QStringLiteral("tiff"), QStringLiteral("bmp"),
                                                      QStringLiteral("gif"), QStringLiteral("png")},
                                                     QLatin1String(extension), 0.9f);
    for (auto _ : state) {
        const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
        if (!outcome.written || !outcome.written->ok)
            state.SkipWithError("export failed");
    }
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

BENCHMARK_CAPTURE(Export, jpeg, "jpeg")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, tiff, "tiff")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, png, "png")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Export, gif, "gif")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Export, bmp, "bmp")->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.info=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
