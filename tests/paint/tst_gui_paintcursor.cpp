#include "base/AppState.h"
#include "paint/AKPaintView.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

namespace {

// How many pixels of the image are mostly of the given pure colour.
int countColour(const QImage &image, QRgb colour)
{
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            // Pixels less than about half opaque, such as the soft edges of a circle, are not
            // counted.
            if (qAlpha(p) < 128)
                continue;
            const int dr = qRed(p) - qRed(colour), dg = qGreen(p) - qGreen(colour),
                      db = qBlue(p) - qBlue(colour);
            // Compares squared distances in RGB with 80 * 80 = 6400. Against pure green, (50, 255,
            // 50) gives 5000 and counts, while (60, 255, 60) gives 7200 and does not.
            count += (dr * dr + dg * dg + db * db) < 80 * 80 ? 1 : 0;
        }
    }
    return count;
}

QImage shownCursor(const QWidget *view)
{
    return view->cursor().pixmap().toImage();
}

} // namespace

class TestPaintCursor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    AKPaintView *view = nullptr;
    int mouseIn = 0;
    int mouseOut = 0;

    void moveMouse(QPoint local) { QCursor::setPos(view->mapToGlobal(local)); }

private Q_SLOTS:
    void init()
    {
        AppState::shared().setIsUiDisabled(false);
        AppState::shared().setIsAppActive(true);
        mouseIn = mouseOut = 0;
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 500, 400);
        view = new AKPaintView(window.get());
        view->setGeometry(QRectF(50, 50, 300, 200));
        view->setPointSize(66.0f);
        connect(view, &AKPaintView::pointerEntered, this, [this] { ++mouseIn; });
        connect(view, &AKPaintView::pointerLeft, this, [this] { ++mouseOut; });
        QCursor::setPos(20, 20); // outside the window
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup() { window.reset(); }

    void imageIsStampSizePlusOneWithCentredHotSpot()
    {
        const QImage image = view->cursorImage();
        // A point size of 66 gives 66 + 1 = 67 pixels a side. The odd size has a true middle
        // pixel, index 33, with 33 pixels on either side, and the hot spot lies there.
        QCOMPARE(image.size(), QSize(67, 67));
        QCOMPARE(view->brushCursor().hotSpot(), QPoint(33, 33));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The middle stays transparent, so the photo remains visible under the brush.
        QCOMPARE(qAlpha(image.pixel(33, 33)), 0);
        QVERIFY(countColour(image, qRgb(255, 255, 255)) > 100);
        QVERIFY(countColour(image, qRgb(0, 255, 0)) > 100);
        QCOMPARE(countColour(image, qRgb(255, 0, 0)), 0);
        // The outer circle touches the image's sides, the inner one lies one point within.
        QVERIFY(qAlpha(image.pixel(1, 33)) > 0);
        // Columns 0 and 1 hold no green, which makes green the inner circle and white the outer
        // one.
        QCOMPARE(countColour(image.copy(0, 0, 2, 67), qRgb(0, 255, 0)), 0);

        view->setEraser(true);
        const QImage erasing = view->cursorImage();
        QVERIFY(countColour(erasing, qRgb(255, 0, 0)) > 100);
        QCOMPARE(countColour(erasing, qRgb(0, 255, 0)), 0);
    }

    void enteringShowsTheBrushAndLeavingTheArrow()
    {
        moveMouse(QPoint(150, 100));
        // The enter event arrives through the event loop, so the counter is polled and not
        // compared at once.
        QTRY_COMPARE(mouseIn, 1);
        QVERIFY(view->mouseTimer()->isActive());
        QCOMPARE(view->mouseTimer()->interval(), 100);
        QCOMPARE(view->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(view->cursor().hotSpot(), QPoint(33, 33));
        QCOMPARE(shownCursor(view).size(), QSize(67, 67));

        // Thirty pixels left of the view but still inside the window, whose own area extends 50
        // pixels there: leaving the view is enough.
        moveMouse(QPoint(-30, 100));
        QTRY_COMPARE(mouseOut, 1);
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!view->mouseTimer()->isActive());
        QCOMPARE(mouseIn, 1);
    }

    void disabledInterfaceKeepsTheArrow()
    {
        AppState::shared().setIsUiDisabled(true);
        moveMouse(QPoint(150, 100));
        // The timer runs even while the interface is disabled, so the arrow has to be checked
        // twice: on entering and again after a tick, which could otherwise put the brush back.
        QTRY_VERIFY(view->mouseTimer()->isActive());
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        QSignalSpy tick(view->mouseTimer(), &QTimer::timeout);
        QVERIFY(tick.wait(1000));
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(mouseIn, 0); // the screen is not told while no photo is open
    }

    void eraseSwitchShowsWithinOneTick()
    {
        moveMouse(QPoint(150, 100));
        QTRY_COMPARE(mouseIn, 1);
        QVERIFY(countColour(shownCursor(view), qRgb(0, 255, 0)) > 100);

        // The pointer does not move from here on, so the new cursor can come only from the timer.
        // The 1000 ms limit leaves ample room for its 100 ms interval.
        QSignalSpy tick(view->mouseTimer(), &QTimer::timeout);
        view->setEraser(true);
        view->setPointSize(40.0f);
        QVERIFY(tick.wait(1000));
        const QImage shown = shownCursor(view);
        // The size follows the new point size in the same tick: 40 + 1 = 41 pixels, with the hot
        // spot at 20.
        QCOMPARE(shown.size(), QSize(41, 41));
        QVERIFY(countColour(shown, qRgb(255, 0, 0)) > 50);
        QCOMPARE(countColour(shown, qRgb(0, 255, 0)), 0);
        QCOMPARE(view->cursor().hotSpot(), QPoint(20, 20));
    }

    void inactiveApplicationLeavesTheCursorAlone()
    {
        moveMouse(QPoint(150, 100));
        QTRY_COMPARE(mouseIn, 1);
        AppState::shared().setIsAppActive(false);
        QSignalSpy tick(view->mouseTimer(), &QTimer::timeout);
        view->setEraser(true);
        // The timer goes on ticking while the application is inactive; the tick just leaves the
        // cursor as it was, still green although the eraser is on.
        QVERIFY(tick.wait(1000));
        QVERIFY(countColour(shownCursor(view), qRgb(0, 255, 0)) > 100);
        QCOMPARE(countColour(shownCursor(view), qRgb(255, 0, 0)), 0);

        AppState::shared().setIsAppActive(true);
        // Once the application is active again, the next tick catches up with the eraser without
        // any pointer movement.
        QVERIFY(tick.wait(1000));
        QVERIFY(countColour(shownCursor(view), qRgb(255, 0, 0)) > 100);
    }
};

QTEST_MAIN(TestPaintCursor)
#include "tst_gui_paintcursor.moc"
