// Every adjustment of the settings panel on a 24 MP photo and on the 1400 x 900 preview, the
// motion streak and the halo-free blur beside the disc blur; with OpenCV present, its closest
// operations run in the same process and the ratios are printed at the end.

#include "BenchPictures.h"
#include "effects/ClarityAdjust.h"
#include "effects/Composition.h"
#include "effects/ContrastCurve.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/ExposureAdjust.h"
#include "effects/HighlightsRecovery.h"
#include "effects/MaskFeather.h"
#include "effects/MotionBlur.h"
#include "effects/SaturationAdjust.h"
#include "effects/SliderTable.h"
#include "effects/UnsharpMask.h"
#include "effects/VibranceAdjust.h"
#include "effects/VignetteTint.h"
#include "effects/WarmthShift.h"
#include "effects/WorkingMemory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>

#ifdef BV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using BenchPictures::photo;

// The fastest of the repetitions: on a shared machine the least disturbed run.
double fastest(const std::vector<double> &times)
{
    // The list must not be empty, because the end iterator of an empty vector may not be
    // dereferenced.
    return *std::min_element(times.begin(), times.end());
}

// Every case runs on the 24 MP photo (0) and the fitted preview (1).
benchmark::internal::Benchmark *atBothSizes(benchmark::internal::Benchmark *b)
{
    // These settings also shape the names that RatioReporter looks up: ArgName and the argument
    // give "preview:0" or "preview:1", UseRealTime adds "/real_time", and the statistic must be
    // called "min". Change one here and Finalize no longer finds its baselines.
    return b->ArgName("preview")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", fastest);
}
using BenchPictures::preview;

namespace {

const QImage &picture(int64_t which)
{
    // Any index but 0 gives the preview. The picture is generated on the first call for it, so
    // callers fetch it ahead of their timed loop.
    return which == 0 ? photo() : preview();
}

const QImage &maskFor(int64_t which)
{
    // The sizes must equal those of photo() and preview(), since the mask is handed on together
    // with the picture of the same index. The first call generates both masks, whichever is asked
    // for.
    static const QImage large = BenchPictures::generatedMask(6000, 4000);
    static const QImage small = BenchPictures::generatedMask(1400, 900);
    return which == 0 ? large : small;
}

using Operation = std::function<QImage(const QImage &, int64_t which)>;

const std::map<std::string, Operation> &operations()
{
    // A local static is built on first use, so the registration below can read it during static
    // initialisation. The keys become benchmark names, and a key shared with peers() is what pairs
    // an operation with its OpenCV counterpart.
    static const std::map<std::string, Operation> table{
        {"Contrast", [](const QImage &i, int64_t) { return ContrastCurve::contrastCurve(i, 40); }},
        {"Highlights",
         [](const QImage &i, int64_t) { return HighlightsRecovery::highlightsRecovery(i, 30); }},
        {"Saturation",
         [](const QImage &i, int64_t) { return SaturationAdjust::saturationAdjust(i, 80); }},
        {"Warmth", [](const QImage &i, int64_t) { return WarmthShift::warmthShift(i, 40); }},
        {"Vignette",
         [](const QImage &i, int64_t) {
             return VignetteTint::vignetteTint(i, 0.1f, QColor(200, 160, 90));
         }},
        {"Brightness",
         [](const QImage &i, int64_t) { return ExposureAdjust::brightnessAdjust(i, 30); }},
        {"Vividness",
         [](const QImage &i, int64_t) { return VibranceAdjust::vibranceAdjust(i, 80); }},
        {"Sharpness", [](const QImage &i, int64_t) { return UnsharpMask::unsharpMask(i, 60); }},
        {"Clarity", [](const QImage &i, int64_t) { return ClarityAdjust::clarityAdjust(i, 60); }},
        {"EdgeBlur", [](const QImage &,
                        int64_t which) { return MaskFeather::featherMask(maskFor(which), 40); }},
        // Blur 60 (r = 0.012 W) and motion 60 (L = 0.06 W) at 30 degrees.
        {"DiscBlur",
         [](const QImage &i, int64_t) { return DiscBlur::discBlur(i, float(0.012 * i.width())); }},
        {"HaloFreeDiscBlur",
         [](const QImage &i, int64_t which) {
             // The radius follows the width, 72 px at 6000 and 16.8 px at 1400, so both sizes blur
             // by the same share of the picture.
             return DiscBlur::weightedDiscBlur(i, maskFor(which), float(0.012 * i.width()));
         }},
        {"MotionBlur",
         [](const QImage &i, int64_t) {
             return MotionBlur::motionBlur(i, MotionBlur::lengthFor(60, i.width()), 30.0f);
         }},
        {"HaloFreeMotionBlur",
         [](const QImage &i, int64_t which) {
             return MotionBlur::weightedMotionBlur(i, maskFor(which),
                                                   MotionBlur::lengthFor(60, i.width()), 30.0f);
         }},
    };
    return table;
}

void runOperation(benchmark::State &state, const std::string &name)
{
    const QImage &source = picture(state.range(0));
    // at() throws on an unknown name; the names passed in come from this same table. The reference
    // stays valid because the table is static and constant.
    const Operation &operation = operations().at(name);
    for (auto _ : state) {
        QImage out = operation(source, state.range(0));
        // Keeps the result observable so the work cannot be dropped. constBits() is used because
        // bits() could detach and add a deep copy to the time.
        benchmark::DoNotOptimize(out.constBits());
    }
}

// The constant exists for its initialiser, which registers the cases before main runs. The map
// iterates in key order, so the cases are listed alphabetically.
const bool registered = [] {
    for (const auto &[name, operation] : operations()) {
        // The init capture gives the lambda its own copy of the name; a structured binding cannot
        // be captured directly before C++20.
        atBothSizes(benchmark::RegisterBenchmark(
            ("BM_" + name).c_str(), [name = name](benchmark::State &s) { runOperation(s, name); }));
    }
    return true;
}();

// The whole composition with every control moved: blur 100 (the disc, or motion 60 at 30
// degrees, or the disc from painted pixels only), all five background and five in-focus
// adjustments, the edge blur, the blend. Arg 0: 24 MP, 1: the 1400 x 900 preview.
void composeEverything(benchmark::State &state, bool motion, bool haloFree)
{
    // Picture and mask are fetched before the loop, so generating them on first use stays out of
    // the measured time.
    const QImage &source = picture(state.range(0));
    const QImage &mask = maskFor(state.range(0));
    std::shared_ptr<CoreFilterObject> record = SliderTable::recordAtStart();
    record->setBlurAmount(100);
    BenchPictures::moveEveryControl(*record);
    if (motion) {
        record->setMotionBlurAmount(60);
        record->setMotionLinearAngle(30);
    }
    // Set in both cases, so the outcome does not depend on the value the record starts with. The
    // motion settings, by contrast, keep their starting values unless asked for.
    record->setIsHaloFreeOn(haloFree);
    // Converted to a pointer to const once, so the loop does not repeat the conversion for each
    // call.
    const std::shared_ptr<const CoreFilterObject> settings = record;
    for (auto _ : state) {
        QImage out = Composition::compose(source, mask, settings);
        benchmark::DoNotOptimize(out.constBits());
    }
}
// The three wrappers fix the two flags, because registration needs a function that takes the state
// alone.
void BM_ComposeEveryControl(benchmark::State &state)
{
    composeEverything(state, false, false);
}
void BM_ComposeEveryControlMotion(benchmark::State &state)
{
    composeEverything(state, true, false);
}
void BM_ComposeEveryControlHaloFree(benchmark::State &state)
{
    composeEverything(state, false, true);
}
// Today's composite, for the cost of the controls: blur 100 and the blend alone.
void BM_ComposeResetControls(benchmark::State &state)
{
    // Picture, mask and blur amount are the same as in composeEverything, so the difference
    // between the two results is the cost of the controls.
    const QImage &source = picture(state.range(0));
    const QImage &mask = maskFor(state.range(0));
    std::shared_ptr<CoreFilterObject> record = SliderTable::recordAtStart();
    record->setBlurAmount(100);
    const std::shared_ptr<const CoreFilterObject> settings = record;
    for (auto _ : state) {
        QImage out = Composition::compose(source, mask, settings);
        benchmark::DoNotOptimize(out.constBits());
    }
}
// The pointer is kept only so that its initialiser registers the case. Such constants are
// initialised in the order they stand in this file, which sets the order of the cases in the
// results.
const auto *const BM_ComposeResetControlsRegistered =
    atBothSizes(benchmark::RegisterBenchmark("BM_ComposeResetControls", BM_ComposeResetControls));
const auto *const BM_ComposeEveryControlRegistered =
    atBothSizes(benchmark::RegisterBenchmark("BM_ComposeEveryControl", BM_ComposeEveryControl));
const auto *const BM_ComposeEveryControlMotionRegistered = atBothSizes(
    benchmark::RegisterBenchmark("BM_ComposeEveryControlMotion", BM_ComposeEveryControlMotion));
const auto *const BM_ComposeEveryControlHaloFreeRegistered = atBothSizes(
    benchmark::RegisterBenchmark("BM_ComposeEveryControlHaloFree", BM_ComposeEveryControlHaloFree));

// Each control on its own through the composition (blur 60, the painted blob): what it adds
// to blur and blend is its cost as the editor pays it (in place where the layer is its own).
const std::map<std::string, std::function<void(CoreFilterObject &)>> &singleControls()
{
    // "Reset" changes nothing and is the baseline that Finalize subtracts, so its name must stay.
    // Keys must be unique, as a repeated one would be dropped silently; the in-focus warmth is
    // therefore "FocusWarmth" beside the background's "Warmth".
    static const std::map<std::string, std::function<void(CoreFilterObject &)>> table{
        {"Reset", [](CoreFilterObject &) {}},
        {"Contrast", [](CoreFilterObject &r) { r.setContrastAmount(40); }},
        {"Highlights", [](CoreFilterObject &r) { r.setHighlightsAmount(30); }},
        {"Saturation", [](CoreFilterObject &r) { r.setSaturationAmount(80); }},
        {"Warmth", [](CoreFilterObject &r) { r.setWarmthAmount(40); }},
        {"Vignette", [](CoreFilterObject &r) { r.setVignetteAmount(0.1f); }},
        {"EdgeBlur", [](CoreFilterObject &r) { r.setEdgeBlurAmount(40); }},
        {"Brightness", [](CoreFilterObject &r) { r.setInFocusBrightness(30); }},
        {"Sharpness", [](CoreFilterObject &r) { r.setInFocusSharpness(60); }},
        {"Clarity", [](CoreFilterObject &r) { r.setInFocusClarity(60); }},
        {"Vividness", [](CoreFilterObject &r) { r.setInFocusVividness(80); }},
        {"FocusWarmth", [](CoreFilterObject &r) { r.setInFocusWarmth(40); }},
        {"Motion", [](CoreFilterObject &r) { r.setMotionBlurAmount(60); }},
        {"HaloFree", [](CoreFilterObject &r) { r.setIsHaloFreeOn(true); }},
    };
    return table;
}

const bool singleControlsRegistered = [] {
    for (const auto &[name, set] : singleControls()) {
        atBothSizes(benchmark::RegisterBenchmark(
            ("BM_ComposeWith_" + name).c_str(), [set = set](benchmark::State &state) {
                const QImage &source = picture(state.range(0));
                const QImage &mask = maskFor(state.range(0));
                // No blur is set here: each case keeps the amount of the starting record and
                // differs from "Reset" by its one setter.
                auto record = SliderTable::recordAtStart();
                set(*record);
                const std::shared_ptr<const CoreFilterObject> s = record;
                for (auto _ : state) {
                    QImage out = Composition::compose(source, mask, s);
                    benchmark::DoNotOptimize(out.constBits());
                }
            }));
    }
    return true;
}();

#ifdef BV_HAVE_OPENCV
cv::Mat asMat(const QImage &image, QImage::Format format, int type)
{
    const QImage converted = image.convertToFormat(format);
    // The view borrows the pixels of the converted image, which dies on return, hence the clone.
    // The stride is passed because QImage pads lines to four bytes: 1401 RGB888 pixels take 4203
    // bytes but a line of 4204. The type must match the format's channels and depth.
    cv::Mat view(converted.height(), converted.width(), type,
                 const_cast<uchar *>(converted.constBits()), size_t(converted.bytesPerLine()));
    return view.clone();
}

const cv::Mat &colourMat(int64_t which)
{
    // Converted once and kept for later calls. RGB888 stores red first, which is the order the
    // grey conversion in the Clarity peer expects.
    static const cv::Mat large = asMat(photo(), QImage::Format_RGB888, CV_8UC3);
    static const cv::Mat small = asMat(preview(), QImage::Format_RGB888, CV_8UC3);
    return which == 0 ? large : small;
}

const cv::Mat &greyMat(int64_t which)
{
    static const cv::Mat large = asMat(maskFor(0), QImage::Format_Grayscale8, CV_8UC1);
    static const cv::Mat small = asMat(maskFor(1), QImage::Format_Grayscale8, CV_8UC1);
    return which == 0 ? large : small;
}

// The streak as an explicit kernel: the same taps, a per-pixel kernel loop.
cv::Mat lineKernel(double length, double degrees)
{
    // The kernel has an odd side with the streak's middle at its centre: a length of 84 gives a
    // reach of 42 and a kernel of 85 x 85. A length of 0 gives a single tap, which leaves the
    // picture unchanged.
    const int reach = int(std::ceil(length / 2));
    cv::Mat kernel = cv::Mat::zeros(2 * reach + 1, 2 * reach + 1, CV_32F);
    const double a = degrees * M_PI / 180.0;
    // The sine is negated because rows count downwards. With reach 42 at 30 degrees, k = 42 lands
    // 21 rows above and 36 columns right of the centre, and k = -42 lands opposite.
    for (int k = -reach; k <= reach; ++k)
        kernel.at<float>(reach + int(std::lround(-k * std::sin(a))),
                         reach + int(std::lround(k * std::cos(a)))) = 1.0f;
    // Taps are set rather than added, so a cell hit twice counts once. Dividing by the actual sum
    // makes the weights total one, and flat areas keep their brightness.
    return kernel / cv::sum(kernel)[0];
}

using Peer = std::function<void(int64_t which, cv::Mat &out)>;

const std::map<std::string, Peer> &peers()
{
    // Keys must match those of operations(), or Finalize finds no pair to compare. Peers write
    // into a matrix owned by the caller, which OpenCV can reuse while size and type stay the same.
    static const std::map<std::string, Peer> table{
        {"Contrast",
         [](int64_t which, cv::Mat &out) {
             // The curve is sampled once for all 256 byte values, at the same amount of 40 as the
             // operation it is compared with.
             static const cv::Mat lut = [] {
                 cv::Mat t(1, 256, CV_8U);
                 for (int v = 0; v < 256; ++v)
                     t.at<uchar>(v) = uchar(std::lround(ContrastCurve::curve(v / 255.0, 40) * 255));
                 return t;
             }();
             // A table with one channel is applied to each of the three colour channels.
             cv::LUT(colourMat(which), lut, out);
         }},
        {"Sharpness",
         [](int64_t which, cv::Mat &out) {
             const cv::Mat &in = colourMat(which);
             cv::Mat blurred;
             const double sigma = UnsharpMask::sigmaFor(in.cols);
             // The empty size lets OpenCV derive the kernel from sigma.
             cv::GaussianBlur(in, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
             // Equals the picture plus 0.9 times its difference from the blur. A value of 120 over
             // a blurred 100 becomes 228 - 90 = 138, and a flat area is unchanged since the
             // weights sum to one. Results are clamped to the byte range.
             cv::addWeighted(in, 1.9, blurred, -0.9, 0, out);
         }},
        {"Clarity",
         [](int64_t which, cv::Mat &out) {
             // The guided filter of the luma by itself, from box filters in float.
             cv::Mat grey;
             cv::cvtColor(colourMat(which), grey, cv::COLOR_RGB2GRAY);
             cv::Mat I;
             grey.convertTo(I, CV_32F, 1.0 / 255);
             const int r = int(ClarityAdjust::radiusFor(I.cols));
             const cv::Size window(2 * r + 1, 2 * r + 1);
             cv::Mat mean, square, a, b;
             // The true argument normalises by the window's area, so the filters give means, not
             // sums.
             cv::boxFilter(I, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
             cv::boxFilter(I.mul(I), square, CV_32F, window, cv::Point(-1, -1), true,
                           cv::BORDER_REPLICATE);
             // The mean of the squares less the square of the mean. A window half 0.2 and half 0.6
             // has mean 0.4 and mean square 0.2, so the variance is 0.04.
             const cv::Mat variance = square - mean.mul(mean);
             // The slope nears 0 in flat windows, which are smoothed, and 1 at strong edges, which
             // are kept. Where the variance equals kEpsilon it is 0.5, and the result lies halfway
             // between pixel and mean.
             a = variance / (variance + ClarityAdjust::kEpsilon);
             b = mean - a.mul(mean);
             // Each pixel lies in many windows, so their coefficients are averaged before they are
             // applied to the luma.
             cv::boxFilter(a, a, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
             cv::boxFilter(b, b, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
             out = a.mul(I) + b;
         }},
        {"EdgeBlur",
         [](int64_t which, cv::Mat &out) {
             const cv::Mat &in = greyMat(which);
             // The amount of 40 matches the one featherMask gets in operations().
             const double sigma = MaskFeather::sigmaFor(40, in.cols);
             cv::GaussianBlur(in, out, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
         }},
        {"MotionBlur",
         [](int64_t which, cv::Mat &out) {
             const cv::Mat &in = colourMat(which);
             static std::map<int64_t, cv::Mat> kernels;
             // The first access inserts an empty matrix, which the next line fills. One kernel is
             // kept for each size, because the length depends on the picture's width.
             cv::Mat &kernel = kernels[which];
             if (kernel.empty())
                 kernel = lineKernel(MotionBlur::lengthFor(60, in.cols), 30.0);
             // filter2D correlates instead of convolving, which makes no difference here as the
             // kernel is symmetric about its centre. The -1 keeps the depth of the input.
             cv::filter2D(in, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
         }},
    };
    return table;
}

const bool peersRegistered = [] {
    for (const auto &[name, peer] : peers()) {
        atBothSizes(benchmark::RegisterBenchmark(("BM_OpenCV_" + name).c_str(),
                                                 [name = name](benchmark::State &s) {
                                                     const Peer &run = peers().at(name);
                                                     // Declared outside the loop, so its buffer can carry
                                                     // over from one iteration to the next.
                                                     cv::Mat out;
                                                     for (auto _ : s) {
                                                         run(s.range(0), out);
                                                         benchmark::DoNotOptimize(out.data);
                                                     }
                                                 }));
    }
    return true;
}();
#endif

// Keeps each run's time so that the peer ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The base class still prints the usual table; this class only collects on top of it.
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the fastest of them (it comes after the single runs).
        for (const Run &run : runs) {
            // Single runs and the aggregate share one run name, so later entries overwrite earlier
            // ones. Repetitions of 12, 10 and 11 ms leave 11 at first, then "min" replaces it with
            // 10. Mean, median and the other aggregates are skipped.
            if (run.run_type == Run::RT_Iteration ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min"))
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, time] : m_times) {
            const std::string prefix = "BM_OpenCV_";
            // A result of 0 means that the name starts with the prefix.
            if (name.rfind(prefix, 0) != 0)
                continue;
            // "BM_OpenCV_Contrast/preview:0/real_time" becomes "BM_Contrast/preview:0/real_time".
            // If a filter left out that case, no ratio is printed. Peer 30 ms against 12 ms prints
            // 2.5, so above 1 the peer is the slower one.
            const std::string ours = "BM_" + name.substr(prefix.size());
            if (const auto found = m_times.find(ours); found != m_times.end())
                std::printf("%-40s peer / ours = %.1f\n", ours.c_str(), time / found->second);
        }
        for (const char *size : {"preview:0", "preview:1"}) {
            // The keys are the full run names as atBothSizes makes them.
            const auto blur = m_times.find(std::string("BM_DiscBlur/") + size + "/real_time");
            const auto reset =
                m_times.find(std::string("BM_ComposeWith_Reset/") + size + "/real_time");
            // Both baselines are needed, so a filter that leaves out either one drops this size
            // from the summary.
            if (blur == m_times.end() || reset == m_times.end())
                continue;
            for (const auto &[name, time] : m_times) {
                // "Reset" matches too and shows as adding 0.0 ms. With Reset at 40 ms and the blur
                // at 25 ms, a control at 50 ms adds 10 ms, or 40 % of the blur. Noise can make the
                // figure negative. The unit is milliseconds because every case is registered
                // through atBothSizes.
                if (name.rfind("BM_ComposeWith_", 0) == 0 && name.find(size) != std::string::npos)
                    std::printf("%-44s adds %6.1f ms to blur and blend (%3.0f %% of the blur)\n",
                                name.c_str(), time - reset->second,
                                100.0 * (time - reset->second) / blur->second);
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    // Called before anything is measured, so all cases run under the same memory setting.
    WorkingMemory::keepFreedBuffers(); // as the editor does
    benchmark::Initialize(&argc, argv);
    // Passed to the run in place of the default console reporter; its Finalize prints the ratios
    // once all cases are done.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
