// The 100 % preview of a 24 MP photo: the composite of a 1400 x 900 visible part only, made
// from the part and the margin its steps read (RegionComposition), with the mask painted at the
// fitted size enlarged as the export enlarges it. Cases: the first view of a part (layers and
// blend; also what a pan to a new part costs), a stroke over it (the kept layers blended through
// the new mask), every control but clarity moved, and the whole picture's composition for
// comparison. The peer, when OpenCV is installed: its filter2D with the same disc over the same
// part and margin, then the mask's blend.

#include "BenchPictures.h"
#include "effects/BlurRadius.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/RegionComposition.h"
#include "effects/SliderTable.h"
#include "effects/Utils.h"

#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#ifdef BV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// The photo's centre, as Ctrl+1 shows it in a 1400 x 900 preview area.
const QRect kVisible(2300, 1550, 1400, 900);

std::map<std::string, double> secondsPerCase;

// The mean wall time of a case, for the summary.
void keep(benchmark::State &state, const std::string &name, double total)
{
    state.counters["MP_shown"] = kVisible.width() * double(kVisible.height()) / 1e6;
    secondsPerCase[name] = total / double(state.iterations());
}

// The canvas of the fitted photo: 1350 x 900 in the 1400 x 900 area.
const QImage &fittedMask()
{
    static const QImage image = BenchPictures::generatedMask(1350, 900);
    return image;
}

std::shared_ptr<CoreFilterObject> blur(float amount)
{
    std::shared_ptr<CoreFilterObject> record = SliderTable::recordAtStart();
    record->setBlurAmount(amount);
    return record;
}

// Every background and in-focus control moved but clarity (whose grid spans the picture).
std::shared_ptr<CoreFilterObject> everyLocalControl()
{
    std::shared_ptr<CoreFilterObject> record = blur(60);
    BenchPictures::moveEveryControl(*record, false);
    return record;
}

template <class F> void timed(benchmark::State &state, const std::string &name, F &&make)
{
    benchmark::DoNotOptimize(make().constBits()); // tables and first-touch memory
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QImage made = make();
        benchmark::DoNotOptimize(made.constBits());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    keep(state, name, total);
}

void BM_FirstViewOfAPart(benchmark::State &state)
{
    const auto settings = blur(float(state.range(0)));
    timed(state, "first" + std::to_string(state.range(0)), [&] {
        return RegionComposition::compose(BenchPictures::photo(), fittedMask(), kVisible, settings);
    });
}
BENCHMARK(BM_FirstViewOfAPart)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeOverThePart(benchmark::State &state)
{
    const auto settings = blur(60);
    const RegionComposition::Layers layers =
        RegionComposition::makeLayers(BenchPictures::photo(), kVisible, fittedMask(), settings);
    timed(state, "stroke", [&] {
        return RegionComposition::blend(layers, fittedMask(), BenchPictures::photo().size(),
                                        kVisible, settings);
    });
}
BENCHMARK(BM_StrokeOverThePart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EveryLocalControl(benchmark::State &state)
{
    const auto settings = everyLocalControl();
    timed(state, "every", [&] {
        return RegionComposition::compose(BenchPictures::photo(), fittedMask(), kVisible, settings);
    });
}
BENCHMARK(BM_EveryLocalControl)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the preview would cost without the region: the whole picture's composition.
void BM_WholePicture(benchmark::State &state)
{
    const auto settings = blur(60);
    const QImage mask = fittedMask().scaled(BenchPictures::photo().size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
    timed(state, "whole",
          [&] { return Composition::compose(BenchPictures::photo(), mask, settings); });
}
BENCHMARK(BM_WholePicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#ifdef BV_HAVE_OPENCV
// The same part and margin blurred with the same disc, then blended through the mask's part.
void BM_PeerOpenCV(benchmark::State &state)
{
    const QImage &photo = BenchPictures::photo();
    const int radius = int(blurRadius(60, photo.width()));
    const QRect read =
        kVisible.adjusted(-radius, -radius, radius, radius).intersected(photo.rect());
    const QImage crop = photo.copy(read).convertToFormat(QImage::Format_RGB888);
    const cv::Mat source(crop.height(), crop.width(), CV_8UC3,
                         const_cast<uchar *>(crop.constBits()), size_t(crop.bytesPerLine()));
    const QImage maskPart =
        fittedMask()
            .scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .copy(kVisible)
            .convertToFormat(QImage::Format_Grayscale8);
    cv::Mat weights;
    cv::Mat(maskPart.height(), maskPart.width(), CV_8UC1, const_cast<uchar *>(maskPart.constBits()),
            size_t(maskPart.bytesPerLine()))
        .convertTo(weights, CV_32F, 1.0 / 255);
    const cv::Mat inverse = 1.0 - weights;
    const cv::Mat kernel = BenchPictures::discKernel(radius);
    const cv::Rect inside(kVisible.x() - read.x(), kVisible.y() - read.y(), kVisible.width(),
                          kVisible.height());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cv::Mat blurred, out;
        cv::filter2D(source, blurred, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::blendLinear(blurred(inside), source(inside), weights, inverse, out);
        benchmark::DoNotOptimize(out.data);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    keep(state, "opencv", total);
}
BENCHMARK(BM_PeerOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ms = [](const char *name) {
        const auto it = secondsPerCase.find(name);
        return it == secondsPerCase.end() ? 0.0 : it->second * 1e3;
    };
    std::printf("\n100 %% preview of a %d x %d part of a 6000 x 4000 photo on %d cores:\n",
                kVisible.width(), kVisible.height(), QThread::idealThreadCount());
    if (ms("first60") > 0)
        std::printf("  first view (blur 60) %.1f ms, a stroke over it %.1f ms\n", ms("first60"),
                    ms("stroke"));
    if (ms("whole") > 0 && ms("first60") > 0)
        std::printf("  the whole picture's composition %.0f ms: %.1fx the part's\n", ms("whole"),
                    ms("whole") / ms("first60"));
    if (ms("opencv") > 0 && ms("first60") > 0)
        std::printf("  peer (OpenCV filter2D with the disc, then the blend) %.1f ms, ratio %.2fx\n",
                    ms("opencv"), ms("opencv") / ms("first60"));
    return 0;
}
