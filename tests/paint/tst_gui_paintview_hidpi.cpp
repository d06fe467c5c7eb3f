// The canvas on a screen with two device pixels per point.
#include "paint/AKAdditions.h"
#include "paint/AKPaintView.h"
#include "support/PaintTestSupport.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTest>
#include <QWidget>

using namespace PaintTestSupport;

namespace {

// Any OpenGL view: blue below, red in its top quarter.
class PlainGLView : public QOpenGLWidget
{
protected:
    // Works in device pixels, since GL knows nothing of points: at ratio 2 a 200 x 100 view is
    // cleared as 400 x 200.
    void paintGL() override
    {
        QOpenGLFunctions *gl = context()->functions();
        const int w = int(width() * devicePixelRatioF());
        const int h = int(height() * devicePixelRatioF());
        // glClear() obeys the scissor box, so the test must be off for the blue to reach the whole
        // surface.
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glClearColor(0, 0, 1, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, so the top quarter starts at h - h/4: with h = 200 it is
        // 50 rows from row 150.
        gl->glScissor(0, h - h / 4, w, h / 4);
        gl->glClearColor(1, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // Leaves the scissor test off so that later drawing in this context is not confined to the
        // red strip.
        gl->glDisable(GL_SCISSOR_TEST);
    }
};

} // namespace

class TestPaintViewHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readBackHasOnePixelPerPoint()
    {
        QWidget window;
        window.resize(500, 400);
        auto *view = new AKPaintView(&window);
        view->setGeometry(QRectF(20, 20, 300.5, 200));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->context());
        // Guards the expectations below, which all assume two device pixels per point.
        QCOMPARE(view->devicePixelRatioF(), 2.0);

        setBrushState(view, 1.0f, 20.0f, 2.0f);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 50));
        const QImage image = view->snapshot();
        QCOMPARE(image.size(), QSize(300, 200));
        QCOMPARE(paintedBounds(image), QRect(90, 40, 20, 20));

        // On screen the same stamp covers twice as many device pixels each way.
        const QImage shown = view->grabFramebuffer();
        // The stamp centred on (100, 50) in points is centred on (200, 100) in device pixels and
        // reaches 20 each way, hence 180 and 80.
        QCOMPARE(shown.size(), QSize(600, 400));
        QCOMPARE(paintedBounds(shown), QRect(180, 80, 40, 40));
    }

    // AKAdditions::snapshot() also takes a plain QOpenGLWidget. Red fills the top 25 of 100 rows,
    // so row 10 must be red and row 60 blue; an upside-down result would show blue at row 10.
    void anyOpenGLViewReadsBackOnePixelPerPoint()
    {
        QWidget window;
        window.resize(300, 200);
        auto *view = new PlainGLView;
        view->setParent(&window);
        view->setGeometry(0, 0, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->context());
        const QImage image = AKAdditions::snapshot(view);
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(QColor(image.pixel(100, 10)), QColor(Qt::red)); // top row first
        QCOMPARE(QColor(image.pixel(100, 60)), QColor(Qt::blue));
        // A null view gives a null image.
        QVERIFY(AKAdditions::snapshot(nullptr).isNull());
    }

    void cursorKeepsItsSizeInPoints()
    {
        QWidget window;
        window.resize(300, 200);
        auto *view = new AKPaintView(&window);
        view->setGeometry(QRectF(0, 0, 200, 100));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setPointSize(66.0f);
        const QImage image = view->cursorImage();
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // The 66-point stamp gets one extra point, so 67 points at ratio 2 make 134 pixels. The
        // hot spot stays in points, at half the stamp size: 33.
        QCOMPARE(image.size(), QSize(134, 134));
        QCOMPARE(image.deviceIndependentSize(), QSizeF(67, 67));
        QCOMPARE(view->brushCursor().hotSpot(), QPoint(33, 33));
    }
};

// Written out because QTEST_MAIN would create the application itself, and Qt reads the scale
// factor while the application starts. The variable must therefore be set first.
int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestPaintViewHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_paintview_hidpi.moc"
