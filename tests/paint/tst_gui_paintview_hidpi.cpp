// The canvas on a screen with two device pixels per point.
#include "paint/AKPaintView.h"
#include "support/PaintTestSupport.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

using namespace PaintTestSupport;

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
        QCOMPARE(view->devicePixelRatioF(), 2.0);

        setBrushState(view, 1.0f, 20.0f, 2.0f);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 50));
        const QImage image = view->snapshot();
        QCOMPARE(image.size(), QSize(300, 200));
        QCOMPARE(paintedBounds(image), QRect(90, 40, 20, 20));

        // On screen the same stamp covers twice as many device pixels each way.
        const QImage shown = view->grabFramebuffer();
        QCOMPARE(shown.size(), QSize(600, 400));
        QCOMPARE(paintedBounds(shown), QRect(180, 80, 40, 40));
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
        QCOMPARE(image.size(), QSize(134, 134));
        QCOMPARE(image.deviceIndependentSize(), QSizeF(67, 67));
        QCOMPARE(view->brushCursor().hotSpot(), QPoint(33, 33));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestPaintViewHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_paintview_hidpi.moc"
