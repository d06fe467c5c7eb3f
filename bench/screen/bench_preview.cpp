// Stroke to screen on a photo fitted at 1400 x 900: from the end of a stroke (mouse release on
// the canvas) to the after view holding the composite and to the frame that shows it, from a
// move while dragging to the canvas's frame and to the preview, and the parts of it. For two
// cores run it under `taskset -c A,B`. Needs an X server: run under xvfb-run.
#include "BenchEditor.h"
#include "controls/ImageView.h"
#include "effects/Composition.h"
#include "paint/AKPaintView.h"
#include "paint/StrokeRaster.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

struct Editor : BenchEditor
{
    Editor() : BenchEditor({1400, 900}, "photo.png", 15000) {}
};

Editor &editor()
{
    return sharedEditor<Editor>();
}

// Waits until the preview answers a request made after `before`; with `shown`, also until the
// window has shown it (the canvas's next swapped frame after the composite came).
bool waitForPreview(MainScreenVC *s, quint64 before, bool shown, const QElapsedTimer &clock)
{
    PreviewController *preview = s->previewController();
    QSignalSpy ready(preview, &PreviewController::compositeReady);
    QSignalSpy swapped(s->paintView(), &QOpenGLWidget::frameSwapped);
    // Woken by the composite itself; one that answers an older request does not count.
    while (preview->shownRequest() <= before && clock.elapsed() < 5000)
        ready.wait(5000);
    if (preview->shownRequest() <= before)
        return false;
    if (!shown)
        return true;
    swapped.clear();
    while (swapped.isEmpty() && clock.elapsed() < 5000)
        swapped.wait(5000);
    return !swapped.isEmpty();
}

// From the release of a stroke to the preview that holds it: ready (the composite reached the
// after view) or shown (the window's next frame after that).
void BM_StrokeReleaseToPreview(benchmark::State &state)
{
    MainScreenVC *s = editor().screen;
    AKPaintView *canvas = s->paintView();
    const bool shown = state.range(0) != 0;
    state.counters["fitted_w"] = s->resizedInputImage().width();
    state.counters["fitted_h"] = s->resizedInputImage().height();
    int row = 40;
    for (auto _ : state) {
        const QPoint from(100, row), to(400, row);
        row = 40 + (row + 37) % 800;
        BenchEditor::pressAndDrag(canvas, from, to);
        PreviewController *preview = s->previewController();
        const quint64 before = preview->newestRequest();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        if (!waitForPreview(s, before, shown, clock))
            state.SkipWithError("no preview within 5 s");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // The next stroke starts from a settled screen.
        QTest::qWait(30);
    }
    // A stroke changes the mask only: the kept layers are blended again, never blurred anew.
    state.counters["blurs"] = s->previewController()->layersMade();
    state.SetLabel(shown ? "to the frame shown" : "to the composite");
}
BENCHMARK(BM_StrokeReleaseToPreview)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// While a stroke is dragged: from one move of the pointer to the window's next frame (the
// stroke on the canvas), or to the preview of a request made after the move (the blur under
// the brush, which an overlay that is off leaves as all the user sees).
void BM_DragMoveToScreen(benchmark::State &state)
{
    MainScreenVC *s = editor().screen;
    AKPaintView *canvas = s->paintView();
    const bool preview = state.range(0) != 0;
    // The blur follows a drag where the overlay is off; over the overlay the canvas shows it.
    s->comforts()->setOverlayShown(!preview);
    int row = 60;
    for (auto _ : state) {
        state.PauseTiming();
        const QPoint from(500, row);
        row = 60 + (row + 41) % 780;
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::qWait(30);
        state.ResumeTiming();
        PreviewController *controller = s->previewController();
        const quint64 before = controller->newestRequest();
        QSignalSpy swapped(canvas, &QOpenGLWidget::frameSwapped);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(canvas, from + QPoint(60, 0));
        bool reached = false;
        if (preview) {
            reached = waitForPreview(s, before, false, clock);
        } else {
            while (swapped.isEmpty() && clock.elapsed() < 5000)
                swapped.wait(5000);
            reached = !swapped.isEmpty();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.PauseTiming();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(60, 0));
        QTest::qWait(30);
        state.ResumeTiming();
        if (!reached) {
            state.SkipWithError(preview ? "no preview while dragging" : "no frame");
            break;
        }
    }
    s->comforts()->setOverlayShown(true);
    state.SetLabel(preview ? "to the preview, overlay off" : "to the canvas's frame");
}
BENCHMARK(BM_DragMoveToScreen)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// What a preview request's mask cost when it was read back from the canvas and flattened onto
// black, for comparison with the kept picture below.
void BM_MaskFromCanvas(benchmark::State &state)
{
    MainScreenVC *s = editor().screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MainScreenVC::addBackgroundToImage(s->paintView()->snapshot(), Qt::black));
}
BENCHMARK(BM_MaskFromCanvas)->Unit(benchmark::kMillisecond);

// The main-thread share of a preview request now: the kept picture at the canvas's size brought
// to the steps, for one stroke's segments appended (after a release) or the whole list drawn
// again (after an undo).
void BM_MaskFromSteps(benchmark::State &state)
{
    MainScreenVC *s = editor().screen;
    const AKPaintStepList steps = *s->paintView()->arrDrawedPoints();
    const QSizeF bounds = s->paintView()->boundsSize();
    const QSize size(int(bounds.width()), int(bounds.height()));
    const bool whole = state.range(0) != 0;
    const AKPaintStepList before = steps.mid(0, std::max<qsizetype>(0, steps.size() - 10));
    for (auto _ : state) {
        state.PauseTiming();
        StrokeRaster::Picture picture(size);
        if (!whole)
            picture.draw(before);
        state.ResumeTiming();
        picture.draw(steps);
        benchmark::DoNotOptimize(picture.mask());
    }
    state.counters["steps"] = double(steps.size());
    state.SetLabel(whole ? "whole list" : "one stroke appended");
}
BENCHMARK(BM_MaskFromSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The background job of a preview request: after a stroke the kept layers are blended with the
// new mask; after a change of the settings the layers are made first (blur and adjustments).
void BM_PreviewJob(benchmark::State &state)
{
    MainScreenVC *s = editor().screen;
    const bool settingsChanged = state.range(0) != 0;
    const QImage photo = s->resizedInputImage();
    const QImage mask = s->maskImage();
    const auto record = s->document()->settings();
    const Composition::Layers kept = Composition::makeLayers(photo, record, mask);
    for (auto _ : state) {
        const Composition::Layers layers =
            settingsChanged ? Composition::makeLayers(photo, record, mask) : kept;
        benchmark::DoNotOptimize(Composition::blend(layers, mask, record));
    }
    state.SetLabel(settingsChanged ? "settings changed: layers and blend" : "stroke: blend only");
}
BENCHMARK(BM_PreviewJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runScreenBenchmarks<Editor>(argc, argv);
}
