#include "paint/AKAdditions.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "paint/AKVertexBuffer.h"
#include "paint/StrokeRaster.h"
#include "support/PaintTestSupport.h"

#include <QOpenGLContext>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace PaintTestSupport;

namespace {

// Opaque green has equal green and alpha, so it reads the same from a premultiplied picture as
// from a straight one.
constexpr QRgb kGreen = 0xff00ff00; // qRgba(0, 255, 0, 255)

// A window with a canvas child, shown on the X server with a real GL context.
struct Canvas
{
    // Owns the canvas through the widget tree; destroying the window deletes the view.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here: a plain pointer to the window's child, valid as long as its current parent
    // lives.
    AKPaintView *view = nullptr;

    // The window is larger than the default canvas, so a test can enlarge the view to 800 x 600
    // and still have it inside.
    explicit Canvas(const QRectF &frame = QRectF(0, 0, 400, 300))
    {
        window->resize(900, 700);
        view = new AKPaintView(window.get());
        view->setGeometry(frame);
        window->show();
    }
    // Has to succeed before context(), maxPointSize() or the mouse helpers are used. The exposure
    // wait comes first, since QOpenGLWidget creates its context only when it is initialised for a
    // shown window.
    bool ready()
    {
        return QTest::qWaitForWindowExposed(window.get()) &&
               QTest::qWaitFor([this] { return view->context() != nullptr; });
    }
    // Press and release at one point with no move between them, which records a single step whose
    // start equals its end.
    void click(QPoint p)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, p);
        QTest::mouseRelease(view, Qt::LeftButton, {}, p);
    }
    // Needs at least one point. A two-point drag records two steps: a dot for the press and a
    // segment for the move; the release at the last point adds none.
    void drag(const QList<QPoint> &points)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, points.first());
        for (int i = 1; i < points.size(); ++i)
            QTest::mouseMove(view, points.at(i));
        QTest::mouseRelease(view, Qt::LeftButton, {}, points.last());
    }
};

// Start and end are fractions of the canvas, not points. Spacing stands before hardness here while
// initWithColor takes hardness right after size; all of them are floats, so a swapped pair would
// still compile.
std::shared_ptr<AKPaintStep> step(QPointF start, QPointF end, float size, float spacing,
                                  float hardness = 1.0f, bool eraser = false)
{
    return AKPaintStep::initWithColor(QColor::fromRgbF(0, 1, 0, 1), start, end, size, hardness,
                                      eraser, 0.5f, spacing);
}

} // namespace

class TestPaintView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contextIsCompatibilityProfile()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        QCOMPARE(canvas.view->context()->format().profile(), QSurfaceFormat::CompatibilityProfile);
        QVERIFY(canvas.view->maxPointSize() >= 64);
        const QImage empty = canvas.view->snapshot();
        QCOMPARE(empty.size(), QSize(400, 300));
        QCOMPARE(paintedPixelCount(empty), 0);
    }

    void clickDrawsOneStampCentred()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 20.0f, 2.0f);
        int ended = 0;
        QObject::connect(canvas.view, &AKPaintView::strokeEnded, [&ended] { ++ended; });

        canvas.click(QPoint(100, 80));
        QCOMPARE(ended, 1);
        const AKPaintStepList &steps = *canvas.view->arrDrawedPoints();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0)->start(), QPointF(0.25, 80.0 / 300.0));
        QCOMPARE(steps.at(0)->end(), steps.at(0)->start());
        QCOMPARE(steps.at(0)->pointSize(), 20.0f);

        const QImage image = canvas.view->snapshot();
        QCOMPARE(paintedBounds(image), QRect(90, 70, 20, 20));
        QCOMPARE(image.pixel(100, 80), kGreen);
        QCOMPARE(image.pixel(95, 75), kGreen);
        QCOMPARE(blobCentres(image), QList<QPointF>{QPointF(100, 80)});
    }

    // The picture is premultiplied, so each pixel of green paint must have green equal to alpha,
    // with no red or blue. Pixels the stamp leaves empty pass too, being zero in all channels.
    void paintIsGreenTimesCoverage()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 0.0f, 60.0f, 6.0f);
        canvas.click(QPoint(200, 150));
        const QImage image = canvas.view->snapshot();
        QCOMPARE(image.format(), QImage::Format_RGBA8888_Premultiplied);
        int soft = 0;
        // The stamp spans 170 to 229 by 120 to 179; the scan adds 10 pixels on each side to catch
        // stray colour around the rim.
        for (int y = 110; y < 190; ++y) {
            for (int x = 160; x < 240; ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(qRed(p), 0);
                QCOMPARE(qBlue(p), 0);
                QCOMPARE(qGreen(p), qAlpha(p));
                soft += (qAlpha(p) > 0 && qAlpha(p) < 255) ? 1 : 0;
            }
        }
        // A disc of radius 30 covers about 2800 pixels, but a crisp one would have partial
        // coverage only along its rim of roughly 190.
        QVERIFY(soft > 1000); // a soft stamp, not a disc
        QVERIFY(qAlpha(image.pixel(200, 150)) >= 250);
    }

    // The stamp count is the segment's length divided by the spacing, rounded up: 55/10 gives 6,
    // an exact 60/10 stays 6, and 5/10 still gives 1. The diagonal row moves by (30, 40), a length
    // of 50, hence 5.
    void dragDrawsCeilOfLengthOverSpacing_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("stamps");
        QTest::newRow("55 at 10") << QPoint(20, 50) << QPoint(75, 50) << 6;
        QTest::newRow("60 at 10, exact") << QPoint(20, 50) << QPoint(80, 50) << 6;
        QTest::newRow("5 at 10") << QPoint(20, 50) << QPoint(25, 50) << 1;
        QTest::newRow("diagonal 50 at 10") << QPoint(20, 50) << QPoint(50, 90) << 5;
        QTest::newRow("upwards 41 at 10") << QPoint(300, 250) << QPoint(300, 209) << 5;
    }

    void dragDrawsCeilOfLengthOverSpacing()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, stamps);
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 4.0f, 10.0f);
        canvas.drag({from, to});
        // The press's stamp, the segment, and the release's stamp on the stroke's end (a
        // segment leaves its own end to the next step of the stroke).
        const AKPaintStepList &steps = *canvas.view->arrDrawedPoints();
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(2)->start(), steps.at(1)->end());
        QCOMPARE(steps.at(2)->end(), steps.at(1)->end());

        QList<QPointF> centres = blobCentres(canvas.view->snapshot());
        QCOMPARE(centres.size(), stamps + 1);
        std::sort(centres.begin(), centres.end(), [from](QPointF a, QPointF b) {
            return QLineF(QPointF(from), a).length() < QLineF(QPointF(from), b).length();
        });
        for (int i = 0; i <= stamps; ++i) {
            const QPointF expected = QPointF(from) + QPointF(to - from) * (double(i) / stamps);
            QVERIFY2(QLineF(centres.at(i), expected).length() < 1.0,
                     qPrintable(QStringLiteral("stamp %1").arg(i)));
        }
    }

    void segmentOfManyStampsGrowsTheSharedBuffer()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 2.0f, 1.0f);
        canvas.drag({QPoint(10, 100), QPoint(210, 100)}); // 200 stamps, and the end's
        const std::size_t capacity = AKVertexBuffer::shared().capacity();
        QVERIFY(capacity >= 256);
        QCOMPARE(capacity % AKVertexBuffer::kInitialCapacity, std::size_t(0));
        const std::size_t factor = capacity / AKVertexBuffer::kInitialCapacity;
        QCOMPARE(factor & (factor - 1), std::size_t(0)); // grown by doubling

        const QImage image = canvas.view->snapshot();
        for (int x = 9; x <= 210; ++x) {
            QCOMPARE(image.pixel(x, 99), kGreen);
            QCOMPARE(image.pixel(x, 100), kGreen);
        }
        QCOMPARE(qAlpha(image.pixel(211, 100)), 0);
        QCOMPARE(paintedBounds(image), QRect(9, 99, 202, 2));
    }

    void spacingOfZeroDrawsOneStamp()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 6.0f, 0.0f);
        canvas.drag({QPoint(50, 50), QPoint(150, 50)});
        // The segment's one stamp, and the stroke's end.
        QCOMPARE(blobCentres(canvas.view->snapshot()),
                 (QList<QPointF>{QPointF(50, 50), QPointF(150, 50)}));

        setBrushState(canvas.view, 1.0f, 0.0f, 0.0f);
        canvas.click(QPoint(250, 250));
        QCOMPARE(paintedBounds(canvas.view->snapshot()), QRect(47, 47, 106, 6));
    }

    // Erasing scales green and alpha down together by the eraser's coverage. The probes lie along
    // one row through the common centre, at distances 0, 10, 22 and 35.
    void eraserFullCoverageRemovesSoftRimThins()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 120.0f, 12.0f);
        canvas.click(QPoint(200, 150));
        QCOMPARE(canvas.view->snapshot().pixel(220, 150), kGreen);

        // Hardness 0.5: full coverage inside half the radius, a soft rim outside it.
        setBrushState(canvas.view, 0.5f, 60.0f, 6.0f, true);
        canvas.click(QPoint(200, 150));
        const QImage image = canvas.view->snapshot();
        // Full coverage empties the colour along with the alpha, so the whole pixel is zero. With
        // radius 30 and hardness 0.5 this holds within 15 points, which includes the probe 10
        // points out.
        QCOMPARE(image.pixel(200, 150), 0u);
        QCOMPARE(image.pixel(210, 150), 0u);
        const int rim = qAlpha(image.pixel(222, 150)); // coverage about a half there
        QVERIFY2(rim > 60 && rim < 200, qPrintable(QString::number(rim)));
        // The thinned rim has to stay premultiplied: green must have dropped exactly as far as
        // alpha.
        QCOMPARE(qGreen(image.pixel(222, 150)), rim);
        QCOMPARE(image.pixel(235, 150), kGreen); // beyond the eraser's reach
        QVERIFY(canvas.view->arrDrawedPoints()->last()->eraser());
    }

    // A stamp whose centre is outside must be clipped, not dropped. For the right edge the centre
    // is at x = 400, so it covers 395 to 404 and keeps 395 to 399, a width of 5.
    void stampsBesideTheCanvasPaintTheirPartInside_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRect>("painted"); // within the 400 x 300 canvas; empty: nothing
        // Stamps of 10 points: their centre outside, their rim still reaching in.
        QTest::newRow("right edge") << QPointF(1.0, 0.5) << QRect(395, 145, 5, 10);
        QTest::newRow("bottom edge") << QPointF(0.5, 1.0) << QRect(195, 295, 10, 5);
        QTest::newRow("left of it") << QPointF(399.5 / 400.0, 0.5) << QRect(395, 145, 5, 10);
        // The centre is at x = -2, the stamp covers -7 to 2, and columns 0 to 2 remain.
        QTest::newRow("beyond the left") << QPointF(-2.0 / 400.0, 0.5) << QRect(0, 145, 3, 10);
        // The centre is 30 points above the canvas and the radius is 5, so nothing reaches in.
        QTest::newRow("far above") << QPointF(0.5, -0.1) << QRect();
    }

    void stampsBesideTheCanvasPaintTheirPartInside()
    {
        QFETCH(QPointF, point);
        QFETCH(QRect, painted);
        Canvas canvas;
        QVERIFY(canvas.ready());
        auto list = std::make_shared<AKPaintStepList>();
        list->append(step(point, point, 10.0f, 1.0f));
        canvas.view->restoreDrawedPoints(list);
        const QRect bounds = paintedBounds(canvas.view->snapshot(), 127);
        // Emptiness is compared on its own, because the containment test below is of no use for an
        // empty rectangle.
        QCOMPARE(bounds.isEmpty(), painted.isEmpty());
        if (!painted.isEmpty())
            QVERIFY2((bounds.adjusted(-1, -1, 1, 1)).contains(painted) &&
                         painted.adjusted(-1, -1, 1, 1).contains(bounds),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(bounds.x())
                                    .arg(bounds.y())
                                    .arg(bounds.width())
                                    .arg(bounds.height())));
        // Compares pointers: the canvas adopts the very list it was given, even when its step left
        // no paint.
        QCOMPARE(canvas.view->arrDrawedPoints(), list);
    }

    void dragLeavingTheCanvasPaintsItsPartInside()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 6.0f, 1.0f);
        canvas.drag({QPoint(390, 50), QPoint(430, 50)});
        const AKPaintStepList &steps = *canvas.view->arrDrawedPoints();
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(1)->end().x(), 430.0 / 400.0);
        // The click and the drag up to the canvas's edge; the end's stamp lies beyond it.
        QCOMPARE(paintedBounds(canvas.view->snapshot()), QRect(387, 47, 13, 6));
    }

    void replayAfterGrowingScalesPlacesAndSizes()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 10.0f, 25.0f);
        canvas.drag({QPoint(100, 75), QPoint(200, 75)});
        setBrushState(canvas.view, 1.0f, 6.0f, 100.0f);
        canvas.click(QPoint(300, 225));
        const std::shared_ptr<AKPaintStepList> saved = canvas.view->arrDrawedPoints();
        QCOMPARE(blobCentres(canvas.view->snapshot()).size(), 6);

        canvas.view->setGeometry(QRectF(0, 0, 800, 600));
        canvas.view->clearDrawing();
        canvas.view->restoreDrawedPoints(saved);
        QCOMPARE(canvas.view->arrDrawedPoints(), saved);

        const QImage image = canvas.view->snapshot();
        QCOMPARE(image.size(), QSize(800, 600));
        const QList<QPointF> centres = blobCentres(image);
        // Places, sizes and spacing all doubled with the canvas: the strokes cover the same
        // part of what lies under the canvas.
        QCOMPARE(centres.size(), 6);
        for (int i = 0; i < 5; ++i)
            QVERIFY(QLineF(centres.at(i), QPointF(200 + 50 * i, 150)).length() < 0.6);
        QVERIFY(QLineF(centres.at(5), QPointF(600, 450)).length() < 0.6);
        QCOMPARE(paintedBounds(image.copy(185, 135, 30, 30)).size(), QSize(20, 20));
        QCOMPARE(paintedBounds(image.copy(585, 435, 30, 30)).size(), QSize(12, 12));
        // The canvas now carries the last replayed step's settings, at this size.
        QCOMPARE(canvas.view->pointSize(), 12.0f);
        QCOMPARE(canvas.view->brushPixelStep(), 200.0f);

        // A step read back from its array form does not know its canvas: drawn as it stands.
        auto plain = std::make_shared<AKPaintStepList>();
        plain->append(AKPaintStep::initWithData(saved->last()->data()));
        canvas.view->restoreDrawedPoints(plain);
        QCOMPARE(paintedBounds(canvas.view->snapshot()), QRect(597, 447, 6, 6));
    }

    // One size larger and one smaller than the recording canvas, so the repaint is checked in both
    // directions.
    void resizedCanvasRepaintsItsStepsAtTheNewSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(700, 500);
        QTest::newRow("smaller") << QSize(120, 90);
    }
    void resizedCanvasRepaintsItsStepsAtTheNewSize()
    {
        QFETCH(QSize, size);
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 20.0f, 2.0f);
        canvas.click(QPoint(50, 40));
        // Resizing alone must be enough; nothing asks for a replay before the picture is read
        // back.
        canvas.view->setGeometry(QRectF(QPointF(0, 0), size));
        // Read back, the picture is the steps drawn at the new size, not the old one stretched.
        const QImage image = canvas.view->snapshot();
        QCOMPARE(image.size(), size);
        // Stamp size follows the ratio of the widths: 700/400 = 1.75 turns 20 points into 35.
        // Places use each axis on its own, so y goes by 500/300.
        const double scale = size.width() / 400.0;
        const QRect painted = paintedBounds(image);
        QVERIFY2(std::abs(painted.width() - 20 * scale) <= 1,
                 qPrintable(QString::number(painted.width())));
        // QRect::center() gives a whole pixel index; adding a half moves it to that pixel's middle
        // before it is compared with a place in points.
        QVERIFY(std::abs(painted.center().x() + 0.5 - 50 * scale) <= 1);
        QVERIFY(std::abs(painted.center().y() + 0.5 - 40 * size.height() / 300.0) <= 1);
        // The brush is still the one that was set, for the strokes still to come.
        QCOMPARE(canvas.view->pointSize(), 20.0f);
        // Reading back has brought the picture up to date, so no repaint is left pending.
        QVERIFY(!canvas.view->isPictureStale());
    }

    // The settings come from the last step that reaches the canvas, not simply the last in the
    // list. The third step lies at y = 450 on a canvas 300 high with a radius of 49.5, so it is
    // skipped and the second one counts.
    void replayTakesSettingsFromTheLastStep()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        // Starts from values that differ from those in the list, so that taking over the step's
        // settings can be seen.
        setBrushState(canvas.view, 0.8f, 40.0f, 4.0f);
        auto list = std::make_shared<AKPaintStepList>();
        list->append(step({0.1, 0.1}, {0.2, 0.2}, 12.0f, 1.2f, 0.3f, false));
        list->append(step({0.2, 0.2}, {0.3, 0.2}, 30.0f, 3.0f, 0.7f, true));
        list->append(step({0.5, 1.5}, {0.5, 1.5}, 99.0f, 9.9f, 0.1f, false)); // outside
        canvas.view->restoreDrawedPoints(list);
        QCOMPARE(canvas.view->pointSize(), 30.0f);
        QCOMPARE(canvas.view->brushPixelStep(), 3.0f);
        QCOMPARE(canvas.view->hardness(), 0.7f);
        QCOMPARE(canvas.view->eraser(), true);

        // A new stroke is recorded with them.
        canvas.click(QPoint(50, 50));
        const AKPaintStep &made = *canvas.view->arrDrawedPoints()->last();
        QCOMPARE(made.pointSize(), 30.0f);
        QCOMPARE(made.eraser(), true);
        QCOMPARE(made.hardness(), 0.7f);
    }

    // A null list is accepted and means an empty drawing; afterwards the canvas still has a list
    // of its own, never null.
    void restoringNothingLeavesAnEmptyCanvas()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 20.0f, 2.0f);
        canvas.click(QPoint(100, 100));
        const auto before = canvas.view->arrDrawedPoints();
        canvas.view->restoreDrawedPoints(nullptr);
        QCOMPARE(paintedPixelCount(canvas.view->snapshot()), 0);
        QVERIFY(canvas.view->arrDrawedPoints()->isEmpty());
        // The canvas moves to a new list instead of emptying the old one, so a holder of the old
        // list keeps its step.
        QVERIFY(canvas.view->arrDrawedPoints() != before);
        QCOMPARE(before->size(), 1);
        canvas.view->restoreDrawedPoints(std::make_shared<AKPaintStepList>());
        QVERIFY(canvas.view->arrDrawedPoints()->isEmpty());
    }

    void clearDrawingKeepsAnEarlierList()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 1.0f, 20.0f, 2.0f);
        canvas.drag({QPoint(100, 100), QPoint(150, 100)});
        const std::shared_ptr<AKPaintStepList> earlier = canvas.view->arrDrawedPoints();
        QCOMPARE(earlier->size(), 3);
        canvas.view->clearDrawing();
        QCOMPARE(earlier->size(), 3);
        QVERIFY(canvas.view->arrDrawedPoints() != earlier);
        QVERIFY(canvas.view->arrDrawedPoints()->isEmpty());
        QCOMPARE(canvas.view->brushTexture(), 0u);
        QCOMPARE(paintedPixelCount(canvas.view->snapshot()), 0);

        // Painting goes on after the clearing.
        canvas.click(QPoint(30, 30));
        QCOMPARE(paintedBounds(canvas.view->snapshot()), QRect(20, 20, 20, 20));
        QCOMPARE(earlier->size(), 3);
    }

    // The widget's own geometry is in whole points, while the canvas keeps the fractional size it
    // was given and divides by it to record places. The picture drops the fraction: 300.7 x 200.4
    // reads back as 300 x 200.
    void fractionalWidthSnapshotsTruncatedTopRowFirst()
    {
        Canvas canvas(QRectF(10.2, 20.6, 300.7, 200.4));
        QVERIFY(canvas.ready());
        QCOMPARE(canvas.view->boundsSize(), QSizeF(300.7, 200.4));
        setBrushState(canvas.view, 1.0f, 10.0f, 1.0f);
        canvas.click(QPoint(50, 5));
        QCOMPARE(canvas.view->arrDrawedPoints()->at(0)->start(), QPointF(50 / 300.7, 5 / 200.4));
        const QImage image = canvas.view->snapshot();
        QCOMPARE(image.size(), QSize(300, 200));
        const QRect painted = paintedBounds(image);
        // The click is 5 points below the top edge with a 10-point stamp, so paint must touch row
        // 0. Rows read in GL's bottom-up order would put it near the lower edge instead.
        QVERIFY2(painted.top() == 0 && painted.bottom() <= 10,
                 qPrintable(QString::number(painted.bottom())));
        QVERIFY(std::abs(painted.center().x() - 50) <= 1);
        QCOMPARE(AKAdditions::snapshot(canvas.view), image);
    }

    // A size beyond what the GL implementation can draw as a point is limited to its maximum. The
    // canvas has to be at least that large each way, or the stamp would be clipped and the
    // measured size would be wrong.
    void stampAboveLargestPointSizeDrawsAtThatSize()
    {
        Canvas canvas(QRectF(0, 0, 600, 500));
        QVERIFY(canvas.ready());
        const float largest = canvas.view->maxPointSize();
        setBrushState(canvas.view, 1.0f, largest + 145.0f, 30.0f);
        canvas.click(QPoint(300, 250));
        const QRect painted = paintedBounds(canvas.view->snapshot());
        QCOMPARE(painted.width(), int(largest));
        QCOMPARE(painted.height(), int(largest));
    }

    // Opacity belongs to the display only. On screen, green at 0.6 over red gives 0.6 x 255 = 153
    // green and 0.4 x 255 = 102 red, while the picture read back keeps full green.
    void opacityShowsThePhotoBelowButStaysOutOfTheSnapshot()
    {
        Canvas canvas;
        canvas.window->setAutoFillBackground(true);
        QPalette palette = canvas.window->palette();
        palette.setColor(QPalette::Window, Qt::red);
        canvas.window->setPalette(palette);
        QVERIFY(canvas.ready());
        canvas.view->setViewOpacity(0.6f);
        setBrushState(canvas.view, 1.0f, 40.0f, 4.0f);
        canvas.click(QPoint(100, 100));
        QCOMPARE(canvas.view->snapshot().pixel(100, 100), kGreen);

        QImage shown;
        // What the screen shows lags behind the paint calls, so the window is grabbed repeatedly
        // for up to two seconds. The canvas sits at the window's origin, so both share the
        // coordinate (100, 100).
        const bool seen = QTest::qWaitFor(
            [&] {
                shown = canvas.window->screen()->grabWindow(canvas.window->winId()).toImage();
                return QColor(shown.pixel(100, 100)).green() > 100;
            },
            2000);
        if (!seen)
            qDebug() << QColor(shown.pixel(100, 100)) << QColor(shown.pixel(300, 200))
                     << shown.size();
        QVERIFY(seen);
        const QColor over = shown.pixel(100, 100);
        QVERIFY2(std::abs(over.green() - 153) <= 3 && std::abs(over.red() - 102) <= 3,
                 qPrintable(over.name()));
        QCOMPARE(QColor(shown.pixel(300, 200)), QColor(Qt::red)); // transparent canvas
    }

    // Moving a QOpenGLWidget to another top-level window destroys its context and with it the GL
    // resources. The picture must come back identical in the new context.
    void pictureSurvivesANewContext()
    {
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, 0.5f, 30.0f, 3.0f);
        canvas.drag({QPoint(60, 60), QPoint(160, 90)});
        const QImage before = canvas.view->snapshot();
        QVERIFY(paintedPixelCount(before) > 0);
        QOpenGLContext *old = canvas.view->context();
        bool destroyed = false;
        // Proves that the context was really lost; without this the comparison could pass on the
        // old context.
        connect(old, &QOpenGLContext::aboutToBeDestroyed, this, [&] { destroyed = true; });

        QWidget other;
        other.resize(500, 400);
        canvas.view->setParent(&other);
        canvas.view->setGeometry(QRectF(0, 0, 400, 300));
        // setParent() hides a widget, so it has to be shown again before the new context can
        // appear.
        canvas.view->show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(QTest::qWaitFor([&] { return destroyed && canvas.view->context(); }));
        QCOMPARE(canvas.view->snapshot(), before);
        canvas.view->setParent(canvas.window.get()); // back to its owner
    }

    void maskDrawnOnTheCpuIsTheCanvasPicture_data()
    {
        QTest::addColumn<float>("hardness");
        QTest::addColumn<float>("size");
        QTest::newRow("soft") << 0.2f << 48.0f;
        QTest::newRow("hard") << 1.0f << 30.0f;
    }

    void maskDrawnOnTheCpuIsTheCanvasPicture()
    {
        // What the export draws from the steps at any size is, at the canvas's size, the
        // canvas's own picture: painted and erased by real strokes.
        QFETCH(float, hardness);
        QFETCH(float, size);
        Canvas canvas;
        QVERIFY(canvas.ready());
        setBrushState(canvas.view, hardness, size, size * 0.1f);
        canvas.drag({QPoint(40, 60), QPoint(120, 90), QPoint(250, 70), QPoint(360, 220)});
        canvas.drag({QPoint(60, 250), QPoint(200, 200)});
        setBrushState(canvas.view, hardness, size / 2, size * 0.05f, true);
        canvas.drag({QPoint(100, 40), QPoint(140, 140), QPoint(300, 120)});
        const QImage picture = canvas.view->snapshot();
        const QImage mask =
            StrokeRaster::render(*canvas.view->paintSession().steps(), picture.size());
        std::vector<int> counts(256, 0);
        double sum = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int d = std::abs(qGreen(picture.pixel(x, y)) - qGreen(mask.pixel(x, y)));
                ++counts[size_t(d)];
                sum += d;
            }
        }
        const double pixels = double(picture.width()) * picture.height();
        int p99 = 0;
        for (double seen = 0; p99 < 255 && (seen += counts[size_t(p99)]) < 0.99 * pixels;)
            ++p99;
        qInfo("mean difference %.3f, 99th percentile %d", sum / pixels, p99);
        QVERIFY2(sum / pixels <= 1.0, qPrintable(QString::number(sum / pixels)));
        QVERIFY2(p99 <= 4, qPrintable(QString::number(p99)));
        QVERIFY(paintedPixelCount(picture, 127) > 10000);
    }

    // Without a shown window there is no exposure to wait for, so restoring and reading back must
    // work before any paint event. The centre (0.5, 0.5) of 200 x 100 is (100, 50), giving a stamp
    // from 90 to 109 and 40 to 59.
    void canvasNeverShownStillPaintsAndReadsBack()
    {
        QWidget hidden;
        auto *view = new AKPaintView(&hidden);
        view->setGeometry(QRectF(0, 0, 200, 100));
        auto list = std::make_shared<AKPaintStepList>();
        list->append(step({0.5, 0.5}, {0.5, 0.5}, 20.0f, 2.0f));
        view->restoreDrawedPoints(list);
        QCOMPARE(view->pointSize(), 20.0f);
        const QImage image = view->snapshot();
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(paintedBounds(image), QRect(90, 40, 20, 20));
    }
};

QTEST_MAIN(TestPaintView)
#include "tst_gui_paintview.moc"
