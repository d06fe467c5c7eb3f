// Painting on the OpenGL canvas: a 2,000-step stroke drawn step by step as the mouse makes it,
// the full replay of that stroke after a refit, and the read-back the preview takes; the same
// mask drawn on the CPU from the steps, at the canvas's size and at a 24 MP photo's, against
// the read-back enlarged to the photo.
// Needs an X server with OpenGL: xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench_paint
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "paint/StrokeRaster.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int kSteps = 2000;
constexpr QSize kCanvas(1200, 800);

struct Fixture
{
    QWidget window;
    AKPaintView *view = nullptr;
    std::unique_ptr<AKPaintControl> control;

    Fixture()
    {
        window.resize(kCanvas);
        view = new AKPaintView(&window);
        view->setGeometry(QRectF(QPointF(0, 0), QSizeF(kCanvas)));
        control = std::make_unique<AKPaintControl>(view);
        control->setColor(QColor::fromRgbF(0, 1, 0, 1));
        window.show();
        for (int i = 0; i < 200 && !view->context(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Created after and destroyed before the application object.
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    return *g_fixture;
}

// A wandering stroke over the canvas whose points lie about `spacing` points apart.
QPointF strokePoint(int i, double spacing)
{
    const double t = i * spacing / 900.0;
    return QPointF(600 + 520 * std::sin(t * 1.3), 400 + 340 * std::sin(t * 2.1 + 0.5));
}

void sendMouse(AKPaintView *view, QEvent::Type type, QPointF p)
{
    QMouseEvent event(type, p, view->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

void drawStroke(AKPaintView *view, double spacing)
{
    sendMouse(view, QEvent::MouseButtonPress, strokePoint(0, spacing));
    for (int i = 1; i < kSteps; ++i)
        sendMouse(view, QEvent::MouseMove, strokePoint(i, spacing));
    sendMouse(view, QEvent::MouseButtonRelease, strokePoint(kSteps - 1, spacing));
}

void setDiameter(benchmark::State &state, Fixture &f)
{
    f.control->setHardness(0.5f);
    f.control->setLineWidth(float(state.range(1)));
}

bool hasContext(benchmark::State &state, const Fixture &f)
{
    if (!f.view->context())
        state.SkipWithError("no OpenGL context");
    return f.view->context() != nullptr;
}

// The canvas emptied and the wandering stroke drawn with the benchmark's diameter.
std::shared_ptr<AKPaintStepList> paintedStroke(benchmark::State &state, Fixture &f, double move)
{
    f.view->clearDrawing();
    setDiameter(state, f);
    drawStroke(f.view, move);
    return f.view->arrDrawedPoints();
}

// Every mouse event records a step and draws it at once (including glFinish).
void BM_StrokeStepByStep(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    setDiameter(state, f);
    const double spacing = double(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.view->clearDrawing();
        setDiameter(state, f);
        state.ResumeTiming();
        drawStroke(f.view, spacing);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["us_per_step"] = benchmark::Counter(
        double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_StrokeStepByStep)
    ->ArgNames({"move", "diameter"})
    ->Args({4, 50})
    ->Args({16, 50})
    ->Args({4, 200})
    ->UseRealTime() // the GL work runs on the driver's threads
    ->Unit(benchmark::kMillisecond);

// The whole list painted again, as after the canvas was fitted to the photo again.
void BM_ReplayStroke(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    const std::shared_ptr<AKPaintStepList> steps = paintedStroke(state, f, double(state.range(0)));
    for (auto _ : state)
        f.view->restoreDrawedPoints(steps);
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_ReplayStroke)
    ->ArgNames({"move", "diameter"})
    ->Args({4, 50})
    ->Args({16, 50})
    ->Args({4, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The read-back that every preview starts with.
void BM_Snapshot(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.view->snapshot());
}
BENCHMARK(BM_Snapshot)->UseRealTime()->Unit(benchmark::kMillisecond);

// The mask drawn from the steps on the CPU at the canvas's size (0) or a 24 MP photo's (1).
void BM_MaskFromSteps(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    const std::shared_ptr<AKPaintStepList> steps = paintedStroke(state, f, 4.0);
    const QSize size = state.range(0) ? QSize(6000, 4000) : kCanvas;
    for (auto _ : state)
        benchmark::DoNotOptimize(StrokeRaster::render(*steps, size));
}
BENCHMARK(BM_MaskFromSteps)
    ->ArgNames({"photo", "diameter"})
    ->Args({0, 50})
    ->Args({1, 50})
    ->Args({1, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A stroke's step reaching the preview's mask on the CPU: the newest step drawn on the kept
// picture and the mask taken, against BM_Snapshot's read-back of the whole canvas.
void BM_KeptMaskNewStep(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    const std::shared_ptr<AKPaintStepList> steps = paintedStroke(state, f, double(state.range(0)));
    StrokeRaster::Picture picture(kCanvas);
    AKPaintStepList growing(steps->begin(), steps->begin() + kSteps / 2);
    picture.draw(growing);
    qsizetype next = growing.size();
    for (auto _ : state) {
        growing.append(steps->at(next));
        next = next + 1 < steps->size() ? next + 1 : kSteps / 2;
        picture.draw(growing);
        benchmark::DoNotOptimize(picture.mask());
    }
}
BENCHMARK(BM_KeptMaskNewStep)
    ->ArgNames({"move", "diameter"})
    ->Args({4, 50})
    ->Args({4, 200})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The road it replaces for the export: the canvas read back and enlarged to the photo.
void BM_SnapshotEnlarged(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!hasContext(state, f))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.view->snapshot().scaled(QSize(6000, 4000), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
}
BENCHMARK(BM_SnapshotEnlarged)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_fixture = std::make_unique<Fixture>();
    benchmark::RunSpecifiedBenchmarks();
    g_fixture.reset();
    benchmark::Shutdown();
    return 0;
}
