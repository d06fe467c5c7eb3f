// How well each style hides text from a machine, and what it costs. First the whole table of
// the attack by rendered candidates (tests/cli/attack: the 1,000 plates in DejaVu Sans on a
// 2,000-pixel sheet, exported to JPEG by `brushveil render`, matched by normalised
// correlation) for every style at blur 60 over digit heights from four radii down to an eighth
// of one; then the export of a 24 MP photo-like JPEG (6000 x 4000, a third of it painted, to
// JPEG) in each style, with each style's time against the disc blur's in the same run.
// --no-table leaves the table out; the Google Benchmark options pick the export cases.
#include "PhotoLikeImage.h"
#include "PlateAttack.h"
#include "effects/CoreFilterObject.h"
#include "effects/RedactionStyle.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/PhotoFile.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

void printTable()
{
    QTemporaryDir folder;
    std::printf("Plates identified among 1,000 (chance 0.1 %%), blur 60 (radius 24 px on the "
                "2,000 px sheet), JPEG at the default quality\n");
    std::printf("%-10s", "style");
    const int heights[] = {96, 48, 24, 12, 8, 6, 4, 3};
    for (const int h : heights)
        std::printf(" | r/h %-5.3g", 24.0 / h);
    std::printf("\n");
    for (const char *style : {"blur", "fill", "pixelate"}) {
        std::printf("%-10s", style);
        for (const int h : heights) {
            const PlateAttack::Outcome outcome =
                PlateAttack::run({QLatin1String(style), h, 60.0f}, folder.path());
            if (outcome.error.isEmpty())
                std::printf(" | %8.2f %%", outcome.rate * 100);
            else
                std::printf(" | %10s", "failed");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("\n");
}

struct Fixture
{
    QTemporaryDir dir;
    QString photo;
    QImage mask;

    Fixture()
    {
        photo = dir.filePath(QStringLiteral("IMG_24MP.JPG"));
        QImageWriter writer(photo, "jpeg");
        writer.setQuality(90);
        writer.write(photoLikeImage(QSize(6000, 4000)));
        // The editor's mask comes from the fitted canvas: small, painted in the middle.
        mask = QImage(900, 600, QImage::Format_RGB32);
        mask.fill(Qt::black);
        for (int y = 100; y < 500; ++y)
            for (int x = 200; x < 700; ++x)
                mask.setPixel(x, y, qRgb(0, 255, 0));
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

std::map<std::string, double> &secondsByStyle()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void Export(benchmark::State &state, RedactionStyle::Style style, const char *name)
{
    Fixture &f = fixture();
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(f.photo);
    const std::shared_ptr<CoreFilterObject> settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60.0f);
    settings->setRedactionStyle(int32_t(style));
    ExportPipeline::Request request;
    request.imageUrl = f.photo;
    request.maskImage = f.mask;
    request.settings = settings;
    request.outputPath = f.dir.filePath(QStringLiteral("out.jpg"));
    request.keepRendering = false;
    request.writing = ExportPipeline::writingContext(*photo, {QStringLiteral("jpeg")},
                                                     QStringLiteral("jpeg"), 0.9f);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
        if (!outcome.written || !outcome.written->ok)
            state.SkipWithError("export failed");
    }
    secondsByStyle()[name] = timer.elapsed() / 1000.0 / double(state.iterations());
}

BENCHMARK_CAPTURE(Export, blur, RedactionStyle::Style::Blur, "blur")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Export, fill, RedactionStyle::Style::Fill, "fill")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Export, pixelate, RedactionStyle::Style::Pixelate, "pixelate")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;default.info=false");
    bool table = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    QGuiApplication app(argc, argv);
    if (table)
        printTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &seconds = secondsByStyle();
    const auto blur = seconds.find("blur");
    if (blur != seconds.end()) {
        std::printf("\n24 MP export to JPEG on %d cores: each style against the disc blur\n",
                    QThread::idealThreadCount());
        for (const auto &[style, s] : seconds)
            std::printf("%-10s %8.3f s  x%.2f\n", style.c_str(), s, s / blur->second);
    }
    return 0;
}
