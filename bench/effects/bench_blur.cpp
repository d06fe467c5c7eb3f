// The background blur on a full-size photo and on a screen preview, and the mask composite
// of a preview; with OpenCV present, its filter2D with the same normalised disc kernel and
// replicated borders runs in the same process as the peer.

#include "BenchPictures.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/FlippedImage.h"
#include "effects/Utils.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>

#ifdef BV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using BenchPictures::generatedMask;
using BenchPictures::photo;
using BenchPictures::preview;

void BM_DiscBlur_Photo(benchmark::State &state)
{
    const auto radius = float(state.range(0));
    const QImage &source = photo();
    for (auto _ : state) {
        QImage blurred = DiscBlur::discBlur(source, radius);
        benchmark::DoNotOptimize(blurred.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(source.width() * double(source.height()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
// 72 and 120: blur 60 and 100 at 24 MP, worked out on the grid of cells; 250: about blur 100
// at 100 MP.
BENCHMARK(BM_DiscBlur_Photo)
    ->Arg(12)
    ->Arg(40)
    ->Arg(72)
    ->Arg(120)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The exact sums at the grid's radii, for what the grid saves (250: 64-bit sums).
void BM_ExactDiscBlur_Photo(benchmark::State &state)
{
    const auto radius = float(state.range(0));
    const QImage &source = photo();
    for (auto _ : state) {
        QImage blurred = DiscBlur::exactDiscBlur(source, radius);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_ExactDiscBlur_Photo)
    ->Arg(72)
    ->Arg(120)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same blur held to one thread, for the cost per core.
void BM_DiscBlur_Photo_OneThread(benchmark::State &state)
{
    const auto radius = float(state.range(0));
    const QImage &source = photo();
    for (auto _ : state) {
        // The last argument caps the threads. Radii and picture are those of BM_DiscBlur_Photo, so
        // the quotient of the two times is the gain from threading.
        QImage blurred = DiscBlur::discBlur(source, radius, 1);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_DiscBlur_Photo_OneThread)
    ->Arg(12)
    ->Arg(40)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DiscBlur_Preview(benchmark::State &state)
{
    const QImage &source = preview();
    for (auto _ : state) {
        // 28 is 0.02 of the preview's 1400 pixels. BM_OpenCVFilter2D_Preview repeats the number,
        // so change both together.
        QImage blurred = DiscBlur::discBlur(source, 28.0f);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_DiscBlur_Preview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole preview job: blurred version (blur 100 on 1400 points: r = 28), in-focus version,
// composite through the mask.
void BM_PreviewBlurAndBlend(benchmark::State &state)
{
    const QImage &source = preview();
    const QImage mask = generatedMask(source.width(), source.height());
    // A newly constructed record, so everything but the blur amount keeps the class's own
    // defaults.
    auto record = std::make_shared<CoreFilterObject>();
    record->setBlurAmount(100.0f);
    const std::shared_ptr<const CoreFilterObject> settings = record;
    Utils &utils = Utils::sharedUtils();
    for (auto _ : state) {
        const QImage inFocus = utils.applyfilterOnInFocusImage(source, QString(), settings);
        const QImage blurred = utils.applyfilterOnBlurImage(source, QString(), settings);
        // The blend needs both versions finished. The blurred one goes first and the in-focus one
        // third; swapping them would compile just as well.
        QImage composite = FlippedImage::blendWithAlphaMask(blurred, 20.0f, inFocus, mask);
        benchmark::DoNotOptimize(composite.constBits());
    }
}
BENCHMARK(BM_PreviewBlurAndBlend)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export of a full-size photo: blur 50 on 6000 points (r = 60), darkening by the
// vignette amount, composite through the scaled mask.
void BM_ExportBlurDarkenBlend(benchmark::State &state)
{
    const QImage &source = photo();
    // Static because the library may call this function several times while it settles the number
    // of iterations; the 24 MP mask is then painted only once.
    static const QImage mask = generatedMask(source.width(), source.height());
    auto record = std::make_shared<CoreFilterObject>();
    record->setBlurAmount(50.0f);
    // The darkening step in the loop repeats this 0.3 as a literal, and its alpha of 77 is 0.3 *
    // 255 = 76.5 rounded up. Nothing ties the three together, so change them as one.
    record->setVignetteAmount(0.3f);
    const std::shared_ptr<const CoreFilterObject> settings = record;
    Utils &utils = Utils::sharedUtils();
    for (auto _ : state) {
        const QImage inFocus = utils.applyfilterOnInFocusImage(source, QString(), settings);
        QImage blurred = utils.applyfilterOnBlurImage(source, QString(), settings);
        // Done before the blend, so that only the blurred layer is darkened and the in-focus layer
        // goes in as it is.
        blurred = FlippedImage::vignetteWithRadius(blurred, 0.0f, 0.3f, QColor(0, 0, 0, 77));
        QImage composite = FlippedImage::blendWithAlphaMask(blurred, 20.0f, inFocus, mask);
        benchmark::DoNotOptimize(composite.constBits());
    }
}
BENCHMARK(BM_ExportBlurDarkenBlend)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef BV_HAVE_OPENCV
cv::Mat asMat(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Only a view on the pixels of rgb, with the row length given because QImage may pad its rows.
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                 size_t(rgb.bytesPerLine()));
    // Copied because rgb is released on return.
    return view.clone();
}

void runPeer(benchmark::State &state, const cv::Mat &source, int radius)
{
    const cv::Mat kernel = BenchPictures::discKernel(radius);
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(source, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCVFilter2D_Photo(benchmark::State &state)
{
    // Converted once and kept, since the function runs again for each radius.
    static const cv::Mat source = asMat(photo());
    runPeer(state, source, int(state.range(0)));
}
BENCHMARK(BM_OpenCVFilter2D_Photo)
    ->Arg(12)
    ->Arg(40)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OpenCVFilter2D_Preview(benchmark::State &state)
{
    static const cv::Mat source = asMat(preview());
    runPeer(state, source, 28);
}
BENCHMARK(BM_OpenCVFilter2D_Preview)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

// Supplies a main that runs the cases which the BENCHMARK lines above registered during static
// initialisation.
BENCHMARK_MAIN();
