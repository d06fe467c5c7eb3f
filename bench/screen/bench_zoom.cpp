// The 100 % view of a 24 MP photo in the editor, in a 1400 x 900 preview area: from a pan to a
// new part (the part's layers made, then blended) and from the end of a stroke (the kept layers
// blended through the new mask) to the after view showing the part's full-resolution
// composite. Needs an X server: run under xvfb-run.
#include "BenchEditor.h"
#include "paint/AKPaintView.h"
#include "screen/DetailPreview.h"
#include "screen/MainScreenVC.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"
#include "screen/ZoomController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

struct Editor : BenchEditor
{
    Editor() : BenchEditor({6000, 4000}, "photo.bmp", 30000)
    {
        // A stroke across the middle, then 100 %.
        AKPaintView *canvas = screen->paintView();
        const QPoint from(canvas->width() / 4, canvas->height() / 2);
        const QPoint to(3 * canvas->width() / 4, canvas->height() / 2);
        BenchEditor::pressAndDrag(canvas, from, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        zoom()->zoomTo(1.0);
        waitForDetail(0);
    }
    ZoomController *zoom() const { return screen->comforts()->zoom(); }
    // Until the after view shows the detail of the present part, asked for after `before`.
    bool waitForDetail(quint64 before) const
    {
        DetailPreview *detail = zoom()->detailPreview();
        const auto shown = [&] {
            return detail->newestRequest() > before && !detail->isBusy() &&
                   zoom()->shownDetail().number == detail->newestRequest() &&
                   zoom()->shownDetail().region == zoom()->detailRegion();
        };
        // Woken by the detail itself, not by polling.
        QSignalSpy spy(zoom(), &ZoomController::detailShown);
        QElapsedTimer clock;
        clock.start();
        while (!shown() && clock.elapsed() < 30000)
            spy.wait(1000);
        return shown();
    }
};

Editor &editor()
{
    return sharedEditor<Editor>();
}

void BM_PanToANewPart(benchmark::State &state)
{
    Editor &e = editor();
    const QRect area = e.zoom()->state().visiblePart();
    state.counters["shown_w"] = area.width();
    state.counters["shown_h"] = area.height();
    int direction = 1;
    for (auto _ : state) {
        const quint64 before = e.zoom()->detailPreview()->newestRequest();
        QElapsedTimer clock;
        clock.start();
        // Far enough that nothing of the kept layers covers the new part.
        e.zoom()->panBy(QPointF(direction * 1500, 0));
        direction = -direction;
        if (!e.waitForDetail(before))
            state.SkipWithError("no detail came");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["layers_made"] = e.zoom()->detailPreview()->layersMade();
}
BENCHMARK(BM_PanToANewPart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StrokeAt100(benchmark::State &state)
{
    Editor &e = editor();
    AKPaintView *canvas = e.screen->paintView();
    int row = 40;
    for (auto _ : state) {
        const QPoint from(100, row), to(500, row);
        row = 40 + (row + 37) % 800;
        BenchEditor::pressAndDrag(canvas, from, to);
        const quint64 before = e.zoom()->detailPreview()->newestRequest();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        if (!e.waitForDetail(before))
            state.SkipWithError("no detail came");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_StrokeAt100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runScreenBenchmarks<Editor>(argc, argv);
}
