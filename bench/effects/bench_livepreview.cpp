// The live preview on the 1400 x 900 fitted photo, as the editor pays it: the disc blur alone,
// blur and blend with every other control at its reset value, and every control moved; once
// through Composition::compose, once as the preview controller does it (makeLayers, then
// blend) and the re-blend of a stroke alone. Beside the wall time each case counts, per
// preview, the process's CPU time (every thread, user and kernel), the kernel part, the
// calling thread's own CPU time, page faults and context switches: on a shared machine the
// wall time follows the load, the CPU time much less. Run it under `taskset -c 0,1` for the
// two-core figure. `--previews=N --case=NAME` (NAME one of the cases below without "BM_Preview")
// runs one case N times without the harness and prints the same figures, for instruction
// counts under callgrind (every thread's instructions, divided by N + 1 with the warm-up).

#include "BenchPictures.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/SliderTable.h"
#include "effects/WorkingMemory.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

struct Usage
{
    double cpu = 0;    // every thread, user + kernel, seconds
    double kernel = 0; // of that, in the kernel
    double caller = 0; // the calling thread alone
    double faults = 0;
    double switches = 0;

    static double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }
    static Usage now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        timespec own{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
        Usage u;
        u.kernel = seconds(r.ru_stime);
        u.cpu = seconds(r.ru_utime) + u.kernel;
        u.caller = double(own.tv_sec) + double(own.tv_nsec) * 1e-9;
        u.faults = double(r.ru_minflt + r.ru_majflt);
        u.switches = double(r.ru_nvcsw + r.ru_nivcsw);
        return u;
    }
};

void count(benchmark::State &state, const Usage &before, const Usage &after)
{
    const auto perPreview = [](double v) {
        return benchmark::Counter(v, benchmark::Counter::kAvgIterations);
    };
    state.counters["cpu_ms"] = perPreview((after.cpu - before.cpu) * 1e3);
    state.counters["kernel_ms"] = perPreview((after.kernel - before.kernel) * 1e3);
    state.counters["caller_ms"] = perPreview((after.caller - before.caller) * 1e3);
    state.counters["faults"] = perPreview(after.faults - before.faults);
    state.counters["switches"] = perPreview(after.switches - before.switches);
}

const QImage &mask()
{
    static const QImage image = BenchPictures::generatedMask(1400, 900);
    return image;
}

// Blur 100 (r = 0.02 W), the rest at its reset value.
std::shared_ptr<CoreFilterObject> blurOnly()
{
    std::shared_ptr<CoreFilterObject> record = SliderTable::recordAtStart();
    record->setBlurAmount(100);
    return record;
}

// Every background and in-focus control moved, the edge blur too.
std::shared_ptr<CoreFilterObject> everyControl()
{
    std::shared_ptr<CoreFilterObject> record = blurOnly();
    BenchPictures::moveEveryControl(*record);
    return record;
}

using Preview = std::function<QImage()>;

Preview composing(const std::shared_ptr<const CoreFilterObject> &settings)
{
    return [settings] { return Composition::compose(BenchPictures::preview(), mask(), settings); };
}

Preview layering(const std::shared_ptr<const CoreFilterObject> &settings)
{
    return [settings] {
        return Composition::blend(
            Composition::makeLayers(BenchPictures::preview(), settings, mask()), mask(), settings);
    };
}

Preview stroking(const std::shared_ptr<const CoreFilterObject> &settings)
{
    const Composition::Layers layers =
        Composition::makeLayers(BenchPictures::preview(), settings, mask());
    return [layers, settings] { return Composition::blend(layers, mask(), settings); };
}

// Each case makes its preview function once (a stroke's layers are made beforehand).
const std::map<std::string, std::function<Preview()>> &cases()
{
    static const std::map<std::string, std::function<Preview()>> table{
        {"Blur",
         [] {
             return Preview([] {
                 const QImage &photo = BenchPictures::preview();
                 return DiscBlur::discBlur(photo, float(0.02 * photo.width()));
             });
         }},
        {"BlurBlend", [] { return composing(blurOnly()); }},
        {"EveryControl", [] { return composing(everyControl()); }},
        // As the preview controller does it after a change of the settings.
        {"LayersAndBlend", [] { return layering(blurOnly()); }},
        {"LayersAndBlendEvery", [] { return layering(everyControl()); }},
        // After a stroke: the kept layers blended through the new mask.
        {"Stroke", [] { return stroking(blurOnly()); }},
        {"StrokeEvery", [] { return stroking(everyControl()); }},
    };
    return table;
}

void measure(benchmark::State &state, const std::string &name)
{
    const Preview preview = cases().at(name)();
    benchmark::DoNotOptimize(preview().constBits()); // tables and first-touch memory
    const Usage before = Usage::now();
    for (auto _ : state) {
        QImage out = preview();
        benchmark::DoNotOptimize(out.constBits());
    }
    count(state, before, Usage::now());
}

// The case alone, N times after one warm-up; the figures per preview on standard output.
int runAlone(const std::string &name, int previews)
{
    const auto found = cases().find(name);
    if (found == cases().end() || previews < 1) {
        std::fprintf(stderr, "unknown case or count\n");
        return 2;
    }
    const Preview preview = found->second();
    benchmark::DoNotOptimize(preview().constBits());
    const Usage before = Usage::now();
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (int i = 0; i < previews; ++i) {
        QImage out = preview();
        benchmark::DoNotOptimize(out.constBits());
    }
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const Usage after = Usage::now();
    const double wall = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
    std::printf(
        "%s x %d: wall %.2f ms, cpu %.2f ms (kernel %.2f), caller %.2f ms, faults %.0f, "
        "switches %.0f per preview\n",
        name.c_str(), previews, wall * 1e3 / previews, (after.cpu - before.cpu) * 1e3 / previews,
        (after.kernel - before.kernel) * 1e3 / previews,
        (after.caller - before.caller) * 1e3 / previews, (after.faults - before.faults) / previews,
        (after.switches - before.switches) / previews);
    return 0;
}

const bool registered = [] {
    for (const auto &entry : cases()) {
        const std::string name = entry.first;
        benchmark::RegisterBenchmark(("BM_Preview" + name).c_str(),
                                     [name](benchmark::State &state) { measure(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    WorkingMemory::keepFreedBuffers(); // as the editor does
    int previews = 0;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--previews=", 11) == 0)
            previews = std::atoi(argv[i] + 11);
        else if (std::strncmp(argv[i], "--case=", 7) == 0)
            name = argv[i] + 7;
    }
    if (!name.empty())
        return runAlone(name, previews > 0 ? previews : 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
