// The streaming export's composition without its codecs: the 6000 x 4000 photo composed tile by
// tile in 32-row bands taken in order by every core (as the export takes them), at blur 15, 60
// and 100 (r = 18, 72, 120) through the painted blob of the preview benchmarks, and once
// painted all over. Run it under `taskset -c 0,1` for the two-core figure; the one-thread case
// gives the cost per core. The whole-picture blur of the same photo runs alongside.

#include "BenchPictures.h"
#include "effects/BandedComposition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/MaskPlane.h"
#include "effects/ParallelWork.h"
#include "effects/SliderTable.h"

#include <benchmark/benchmark.h>
#include <mutex>
#include <vector>

namespace {

// The mask as one grey channel, painted in the blob or everywhere.
const QImage &maskPlane(bool everywhere)
{
    static const QImage blob =
        MaskPlane::scaledGreen(BenchPictures::generatedMask(1500, 1000), QSize(6000, 4000));
    static const QImage all = [] {
        QImage plane(6000, 4000, QImage::Format_Grayscale8);
        plane.fill(255);
        return plane;
    }();
    return everywhere ? all : blob;
}

template <class Image> std::vector<const uchar *> rowsOf(const Image &image)
{
    std::vector<const uchar *> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.push_back(image.constScanLine(y));
    return rows;
}

void compose(benchmark::State &state, bool everywhere, int threads)
{
    const QImage &photo = BenchPictures::photo();
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(float(state.range(0)));
    const QImage &mask = maskPlane(everywhere);
    QImage out(photo.size(), QImage::Format_RGB32);
    const std::vector<const uchar *> photoRows = rowsOf(photo);
    const std::vector<const uchar *> maskRows = rowsOf(mask);
    std::vector<uchar *> outRows;
    for (int y = 0; y < out.height(); ++y)
        outRows.push_back(out.scanLine(y));
    constexpr int kBand = 32;
    for (auto _ : state) {
        const BandedComposition composition(photo.size(), photo.width(), settings, false, false,
                                            threads);
        const int bands = (photo.height() + kBand - 1) / kBand;
        const int tasks = bands * composition.strips();
        std::mutex mutex;
        int next = 0;
        ParallelWork::run(threads, threads, [&] {
            std::shared_ptr<BandedComposition::Worker> worker = composition.makeWorker();
            return std::function<void(int)>([&, worker](int) {
                for (;;) {
                    int task = 0;
                    {
                        std::lock_guard lock(mutex);
                        if (next >= tasks)
                            return;
                        task = next++;
                    }
                    const int y0 = task / composition.strips() * kBand;
                    worker->run(task % composition.strips(), y0,
                                std::min(photo.height(), y0 + kBand), photoRows.data(),
                                maskRows.data(), outRows.data());
                }
            });
        });
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["MP/s"] = benchmark::Counter(photo.width() * double(photo.height()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BandedExport(benchmark::State &state)
{
    compose(state, false, ParallelWork::workerCount(0));
}
BENCHMARK(BM_BandedExport)
    ->Arg(15)
    ->Arg(60)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BandedExport_PaintedAllOver(benchmark::State &state)
{
    compose(state, true, ParallelWork::workerCount(0));
}
BENCHMARK(BM_BandedExport_PaintedAllOver)
    ->Arg(15)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BandedExport_OneThread(benchmark::State &state)
{
    compose(state, false, 1);
}
BENCHMARK(BM_BandedExport_OneThread)
    ->Arg(15)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
