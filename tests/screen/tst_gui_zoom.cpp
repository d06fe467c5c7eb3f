#include "EditorFixture.h"
#include "PrivateDesktop.h"
#include "ScreenParts.h"
#include "controls/ImageView.h"
#include "imagefiles/ExportPipeline.h"
#include "paint/AKPaintView.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"
#include "screen/ZoomController.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>

// No application of the machine opens what the tests export.
static PrivateDesktop &emptyDesktop()
{
    static PrivateDesktop desktop;
    return desktop;
}
static const bool desktopReady = emptyDesktop().setUp({}, {});

// Zoom and pan of the editing screen with real keys, wheel turns and drags: where the picture
// shows, where strokes land, what the export gets.
class TestZoom : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    QString photo;
    static constexpr QSize kPhoto{2400, 1600};

    MainScreenVC *s() const { return f.screen(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    ZoomController *zoom() const { return s()->comforts()->zoom(); }
    const ZoomState &state() const { return zoom()->state(); }
    QWidget *area() const { return part<QWidget>(s(), "vwPreviewContainer"); }
    QAction *action(ScreenActions::Command c) const
    {
        return s()->comforts()->actions()->action(c);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { f.key(k, modifiers); }
    // A turn of the wheel over an area point, delivered to the window as the server's is.
    void wheelAt(QPointF areaPoint, int angle, Qt::KeyboardModifiers modifiers = {},
                 QPoint pixels = {})
    {
        QWidget *window = f.window();
        const QPointF inWindow = area()->mapTo(window, areaPoint);
        QWheelEvent event(inWindow, window->mapToGlobal(inWindow), pixels, QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }
    // A drag with `button` over the canvas, in area points.
    void drag(QPoint from, QPoint to, Qt::MouseButton button)
    {
        QWidget *w = canvas();
        const QPoint a = w->mapFrom(area(), from), b = w->mapFrom(area(), to);
        QTest::mouseMove(w, a);
        QTest::mousePress(w, button, {}, a);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(w, a + (b - a) * i / 8);
        QTest::mouseRelease(w, button, {}, b);
    }
    QPoint areaPoint(QPointF photoPoint) const { return state().areaPointAt(photoPoint).toPoint(); }
    static QImage rgb(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }
    // Centre of the painted (green) part of a mask in its pixels; the weight in `total`.
    static QPointF paintedCentre(const QImage &mask, double *total = nullptr)
    {
        const QImage m = rgb(mask);
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < m.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(m.constScanLine(y));
            for (int x = 0; x < m.width(); ++x) {
                const int g = qGreen(line[x]);
                sum += g;
                sx += g * (x + 0.5);
                sy += g * (y + 0.5);
            }
        }
        if (total)
            *total = sum;
        return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
    }
    // Where an export differs from the photo, weighted by how much.
    QPointF changedCentre(const QImage &exported) const
    {
        const QImage a = rgb(exported), b = rgb(QImage(photo));
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int d = std::abs(qRed(pa[x]) - qRed(pb[x])) +
                              std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]));
                sum += d;
                sx += d * (x + 0.5);
                sy += d * (y + 0.5);
            }
        }
        return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
    }
    QImage exportPng(const QString &name)
    {
        const QString target = dir.filePath(name);
        s()->exportFlow()->exportTapped(part<IMGButton>(s(), "btnExport"));
        QFileDialog *panel = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    panel = f.window()->findChild<QFileDialog *>("savePanel");
                    return panel && panel->isVisible();
                },
                10000))
            return {};
        panel->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(s()->exportFlow()->formats().indexOf("png"));
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        static_cast<QDialog *>(panel)->accept();
        if (!done.wait(60000) || !done.first().first().toBool())
            return {};
        return QImage(target);
    }
    // The composite the export makes of the photo with the screen's mask and settings.
    QImage fullComposite() const
    {
        return rgb(ExportPipeline::renderFullResolution(photo, s()->maskImage(),
                                                        s()->document()->settings()));
    }
    // Waits for the detail of the present view, asked for after `before`.
    bool waitForDetail(quint64 before)
    {
        DetailPreview *detail = zoom()->detailPreview();
        return QTest::qWaitFor(
            [&] {
                const DetailPreview::Detail &shown = zoom()->shownDetail();
                return !detail->isBusy() && detail->newestRequest() > before &&
                       shown.number == detail->newestRequest() &&
                       shown.region == zoom()->detailRegion();
            },
            30000);
    }
    // The after view at 100 %: the region of the full composite it covers, pixel for pixel.
    void expectFullResolutionPixels(const QImage &full)
    {
        const QRect region = zoom()->detailRegion();
        const QRect visible = state().visiblePart();
        QCOMPARE(region.size(), visible.size());
        QCOMPARE(region.topLeft(), visible.topLeft() - state().pictureFrame().topLeft().toPoint());
        const QImage expected = full.copy(region);
        QCOMPARE(rgb(part<ImageView>(s(), "imgvwAfterBokesh")->image()), expected);
        // And on the screen, as the view paints it.
        QCOMPARE(rgb(part<ImageView>(s(), "imgvwAfterBokesh")->grab().toImage()), expected);
    }
    void expectFitted()
    {
        QVERIFY(!zoom()->isZoomed());
        const QRect fitted = state().fittedViewFrame();
        QCOMPARE(canvas()->geometry(), fitted);
        QCOMPARE(part<ImageView>(s(), "imgvwAfterBokesh")->geometry(), fitted);
        QCOMPARE(part<QWidget>(s(), "touchDrawView")->geometry(), fitted);
        QCOMPARE(canvas()->viewScale(), 1.0);
    }
    // The zoomed layout: the views over the visible part, the canvas's picture over the frame.
    void expectZoomed(double scale)
    {
        QVERIFY(zoom()->isZoomed());
        QCOMPARE(state().scale(), scale);
        const QRectF frame = state().pictureFrame();
        QCOMPARE(frame.size(), QSizeF(kPhoto) * scale);
        const QRect visible = state().visiblePart();
        QCOMPARE(canvas()->geometry(), visible);
        QCOMPARE(part<ImageView>(s(), "imgvwAfterBokesh")->geometry(), visible);
        QCOMPARE(part<ImageView>(s(), "imgvwBeforeBokesh")->geometry(), visible);
        QCOMPARE(part<QWidget>(s(), "touchDrawView")->geometry(), visible);
        QCOMPARE(canvas()->shownRect(), frame.translated(-QPointF(visible.topLeft())));
        // The canvas's picture is still the fitted one.
        QCOMPARE(canvas()->boundsSize(), QSizeF(state().fittedViewFrame().size()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(desktopReady);
        photo = writeTestPhoto(dir.filePath("photo.png"), kPhoto, "PNG");
    }
    void init()
    {
        f.launch();
        f.window()->resize(1600, 1000);
        QTRY_COMPARE(f.window()->size(), QSize(1600, 1000));
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        s()->view()->setFocus();
        QTRY_VERIFY(s()->view()->hasFocus());
    }
    void cleanup() { f.shutDown(); }

    void keysAndMenuSetTheScale()
    {
        expectFitted();
        const QImage fittedComposite = part<ImageView>(s(), "imgvwAfterBokesh")->image();
        const double fit = state().fitScale();
        QVERIFY(fit < 0.6);
        const QPointF centre = state().photoPointAt(state().centre());

        key(Qt::Key_1, Qt::ControlModifier);
        expectZoomed(1.0);
        // Around the centre of the area, within the rounding of the picture's corner.
        QVERIFY(QLineF(state().photoPointAt(state().centre()), centre).length() <= 1.0);
        QCOMPARE(state().visiblePart(), QRect(QPoint(0, 0), area()->size()));
        key(Qt::Key_2, Qt::ControlModifier);
        expectZoomed(2.0);
        key(Qt::Key_0, Qt::ControlModifier);
        expectFitted();
        // The fitted composite is shown again, not a copy of the magnified one.
        QCOMPARE(part<ImageView>(s(), "imgvwAfterBokesh")->image().cacheKey(),
                 fittedComposite.cacheKey());

        // The information bar tells the zoom.
        QLabel *readout = zoom()->readout();
        QVERIFY(readout->isVisible());
        QCOMPARE(readout->text(), QStringLiteral("Zoom %1%").arg(qRound(fit * 100)));
        key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(readout->text(), QStringLiteral("Zoom 200%"));
        key(Qt::Key_0, Qt::ControlModifier);

        // In and out through the levels: from the fitted view to 400 % and back.
        QList<double> in;
        for (int i = 0; i < 12; ++i) {
            key(Qt::Key_Plus, Qt::ControlModifier);
            in << state().scale();
        }
        QCOMPARE(in.first(), 2.0 / 3);
        QCOMPARE(in.last(), 4.0);
        QVERIFY(in.contains(1.0) && in.contains(2.0));
        QVERIFY(std::is_sorted(in.begin(), in.end()));
        for (int i = 0; i < 12; ++i)
            key(Qt::Key_Minus, Qt::ControlModifier);
        expectFitted();
        // Ctrl+= is Ctrl++ without the shift.
        key(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(state().scale(), 2.0 / 3);

        // The View menu's items do the same and show their keys.
        QMenu *view = f.app->mainMenu()->findChild<QMenu *>("menuView");
        QVERIFY(view);
        const std::pair<ScreenActions::Command, QKeyCombination> items[] = {
            {ScreenActions::ZoomFit, Qt::CTRL | Qt::Key_0},
            {ScreenActions::Zoom100, Qt::CTRL | Qt::Key_1},
            {ScreenActions::Zoom200, Qt::CTRL | Qt::Key_2},
            {ScreenActions::ZoomIn, Qt::CTRL | Qt::Key_Plus},
            {ScreenActions::ZoomOut, Qt::CTRL | Qt::Key_Minus}};
        for (const auto &[command, keys] : items) {
            QVERIFY(view->actions().contains(action(command)));
            QVERIFY(action(command)->isEnabled());
            QCOMPARE(action(command)->shortcut(), QKeySequence(keys));
        }
        action(ScreenActions::Zoom200)->trigger();
        expectZoomed(2.0);
        action(ScreenActions::ZoomFit)->trigger();
        expectFitted();
    }

    void wheelZoomsAroundThePointer()
    {
        const QPointF at(area()->width() * 0.3, area()->height() * 0.6);
        const QPointF under = state().photoPointAt(at);
        QSignalSpy changed(zoom(), &ZoomController::viewChanged);
        QList<double> scales;
        for (int i = 0; i < 16; ++i) {
            wheelAt(at, 120);
            scales << state().scale();
            // The photo point under the pointer stays there (the corner is on whole points).
            QVERIFY2(QLineF(state().photoPointAt(at), under).length() <= 0.75 / state().scale(),
                     qPrintable(QString::number(i)));
        }
        QCOMPARE(scales.first(), state().fitScale() * std::pow(2.0, 0.25));
        // The turn stops on 100 % and 200 % on its way, then at 400 %.
        QVERIFY(scales.contains(1.0) && scales.contains(2.0));
        QCOMPARE(scales.last(), 4.0);
        QCOMPARE(changed.count(), int(scales.indexOf(4.0)) + 1);
        expectZoomed(4.0);

        // Back down with Ctrl held, in one large turn: it stops at 200 % first.
        wheelAt(at, -120 * 8, Qt::ControlModifier);
        QCOMPARE(state().scale(), 2.0);
        for (int i = 0; i < 20; ++i)
            wheelAt(at, -120);
        expectFitted();

        // A touchpad's scroll pans the zoomed picture instead.
        key(Qt::Key_1, Qt::ControlModifier);
        const QPointF corner = state().pictureFrame().topLeft();
        wheelAt(at, 0, {}, QPoint(-30, -20));
        QCOMPARE(state().scale(), 1.0);
        QCOMPARE(state().pictureFrame().topLeft(), corner + QPointF(-30, -20));
    }

    void dragsPanWithinTheEdges()
    {
        key(Qt::Key_1, Qt::ControlModifier);
        const QImage mask = canvas()->snapshot();
        const QPointF corner = state().pictureFrame().topLeft();

        // The middle button drags the picture along, and paints nothing.
        drag(QPoint(500, 400), QPoint(400, 350), Qt::MiddleButton);
        QCOMPARE(state().pictureFrame().topLeft(), corner + QPointF(-100, -50));
        expectZoomed(1.0);

        // The space bar held: the left button drags too, the canvas shows the hand.
        QTest::keyPress(s()->view(), Qt::Key_Space);
        QVERIFY(canvas()->strokesSuspended());
        QCOMPARE(canvas()->shownCursor().shape(), Qt::OpenHandCursor);
        drag(QPoint(400, 350), QPoint(450, 370), Qt::LeftButton);
        QCOMPARE(state().pictureFrame().topLeft(), corner + QPointF(-50, -30));
        QTest::keyRelease(s()->view(), Qt::Key_Space);
        QVERIFY(!canvas()->strokesSuspended());
        QCOMPARE(canvas()->snapshot(), mask);

        // Never beyond the picture's edges.
        drag(QPoint(100, 100), QPoint(900, 800), Qt::MiddleButton);
        drag(QPoint(100, 100), QPoint(900, 800), Qt::MiddleButton);
        QCOMPARE(state().pictureFrame().topLeft(), QPointF(0, 0));
        for (int i = 0; i < 4; ++i)
            drag(QPoint(900, 800), QPoint(100, 100), Qt::MiddleButton);
        const QRectF frame = state().pictureFrame();
        QVERIFY(frame.right() >= area()->width() && frame.right() < area()->width() + 1);
        QVERIFY(frame.bottom() >= area()->height() && frame.bottom() < area()->height() + 1);
        QCOMPARE(canvas()->snapshot(), mask);

        // Without the space bar the left button paints again.
        drag(QPoint(300, 300), QPoint(400, 300), Qt::LeftButton);
        QVERIFY(canvas()->snapshot() != mask);
        QCOMPARE(state().pictureFrame(), frame);
    }

    void strokeAt200LandsUnderThePointerAndInTheExport()
    {
        // A stroke across photo points p0..p1, painted in the fitted view.
        const QPointF p0(kPhoto.width() * 0.3, kPhoto.height() * 0.4);
        const QPointF p1 = p0 + QPointF(180, 40);
        const QPoint canvasAt = canvas()->geometry().topLeft();
        drag(areaPoint(p0), areaPoint(p1), Qt::LeftButton);
        QVERIFY(canvas()->geometry().topLeft() == canvasAt);
        const QImage fittedMask = canvas()->snapshot();
        const QImage fittedExport = exportPng("fitted.png");
        QVERIFY(!fittedExport.isNull());
        key(Qt::Key_Delete, Qt::ControlModifier);

        // The same stroke at 200 %, reached by the wheel over p0 so that it stays in view.
        const QPointF over = areaPoint(p0);
        for (int i = 0; i < 12 && state().scale() < 2.0; ++i)
            wheelAt(over, 120);
        expectZoomed(2.0);
        QVERIFY(QRectF(state().visiblePart()).contains(state().areaPointAt(p1)));

        // Under the pointer: one stamp of a click is centred on the photo point below it.
        const QPointF dot = p0 + QPointF(60, -30);
        const QPoint dotAt = canvas()->mapFrom(area(), areaPoint(dot));
        QTest::mouseMove(canvas(), dotAt);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, dotAt);
        const QImage dotMask = canvas()->snapshot();
        const double toPhoto = double(kPhoto.width()) / dotMask.width();
        const QPointF dotCentre = paintedCentre(dotMask) * toPhoto;
        QVERIFY2(QLineF(dotCentre, dot).length() < 1.5,
                 qPrintable(QStringLiteral("%1,%2").arg(dotCentre.x()).arg(dotCentre.y())));
        key(Qt::Key_Z, Qt::ControlModifier);

        drag(areaPoint(p0), areaPoint(p1), Qt::LeftButton);
        const QImage zoomedMask = canvas()->snapshot();
        QCOMPARE(zoomedMask.size(), fittedMask.size());
        // The same stroke as in the fitted view, where it covers as much.
        double fittedWeight = 0, zoomedWeight = 0;
        const QPointF fittedCentre = paintedCentre(fittedMask, &fittedWeight);
        const QPointF zoomedCentre = paintedCentre(zoomedMask, &zoomedWeight);
        QVERIFY(QLineF(zoomedCentre, fittedCentre).length() < 0.5);
        QVERIFY(std::abs(zoomedWeight - fittedWeight) < 0.03 * fittedWeight);

        // The export of each has the blur at the same place in full resolution.
        const QImage zoomedExport = exportPng("zoomed.png");
        QCOMPARE(zoomedExport.size(), kPhoto);
        const QPointF a = changedCentre(fittedExport), b = changedCentre(zoomedExport);
        QVERIFY(a.x() > 0 && b.x() > 0);
        QVERIFY2(
            QLineF(a, b).length() < 1.5,
            qPrintable(QStringLiteral("%1,%2 %3,%4").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y())));
        // The zoom stays as it was; the export did not change it.
        expectZoomed(2.0);
    }

    void at100ThePreviewIsTheFullResolutionComposite()
    {
        const int w = canvas()->width(), h = canvas()->height();
        drag(canvas()->mapTo(area(), QPoint(w / 5, h / 3)),
             canvas()->mapTo(area(), QPoint(4 * w / 5, h / 2)), Qt::LeftButton);
        f.waitForPreviewIdle();
        quint64 before = zoom()->detailPreview()->newestRequest();
        key(Qt::Key_1, Qt::ControlModifier);
        QVERIFY(waitForDetail(before));
        QCOMPARE(zoom()->shownDetail().pictureSize, kPhoto);
        const QImage full = fullComposite();
        expectFullResolutionPixels(full);
        // Not the fitted preview magnified: that one is softer than the photo's own pixels.
        QVERIFY(rgb(part<ImageView>(s(), "imgvwAfterBokesh")->image()) !=
                rgb(zoom()->fittedAfter()).scaled(state().visiblePart().size()));

        // Held compare: the photo's own pixels.
        QTest::keyPress(s()->view(), Qt::Key_C);
        QVERIFY(!part<ImageView>(s(), "imgvwAfterBokesh")->isVisible());
        QCOMPARE(rgb(part<ImageView>(s(), "imgvwBeforeBokesh")->image()),
                 rgb(QImage(photo)).copy(zoom()->detailRegion()));
        QTest::keyRelease(s()->view(), Qt::Key_C);

        // A stroke at 100 % blends the kept layers through the new mask.
        const int made = zoom()->detailPreview()->layersMade();
        before = zoom()->detailPreview()->newestRequest();
        drag(QPoint(200, 500), QPoint(700, 300), Qt::LeftButton);
        QVERIFY(waitForDetail(before));
        QCOMPARE(zoom()->detailPreview()->layersMade(), made);
        expectFullResolutionPixels(fullComposite());

        // A pan shows the new part, again at full resolution.
        before = zoom()->detailPreview()->newestRequest();
        drag(QPoint(700, 500), QPoint(400, 300), Qt::MiddleButton);
        QVERIFY(waitForDetail(before));
        expectFullResolutionPixels(fullComposite());
    }

    void at200EachPhotoPixelIsABlockOfFour()
    {
        const int w = canvas()->width(), h = canvas()->height();
        drag(canvas()->mapTo(area(), QPoint(w / 4, h / 2)),
             canvas()->mapTo(area(), QPoint(3 * w / 4, h / 2)), Qt::LeftButton);
        f.waitForPreviewIdle();
        const quint64 before = zoom()->detailPreview()->newestRequest();
        key(Qt::Key_2, Qt::ControlModifier);
        QVERIFY(waitForDetail(before));
        const QImage full = fullComposite();
        const QImage shown = rgb(part<ImageView>(s(), "imgvwAfterBokesh")->image());
        const QRect visible = state().visiblePart();
        const QPoint corner = state().pictureFrame().topLeft().toPoint();
        QCOMPARE(shown.size(), visible.size());
        bool same = true;
        for (int y = 0; y < shown.height() && same; ++y)
            for (int x = 0; x < shown.width() && same; ++x)
                same = shown.pixel(x, y) == full.pixel((visible.x() + x - corner.x()) / 2,
                                                       (visible.y() + y - corner.y()) / 2);
        QVERIFY(same);
    }

    void belowFullSizeTheDetailComesFromThePhotoAtTheZoom()
    {
        const quint64 before = zoom()->detailPreview()->newestRequest();
        key(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(state().scale(), 2.0 / 3);
        QVERIFY(waitForDetail(before));
        const QSize picture(qRound(kPhoto.width() * 2.0 / 3), qRound(kPhoto.height() * 2.0 / 3));
        QCOMPARE(zoom()->shownDetail().pictureSize, picture);
        QCOMPARE(part<ImageView>(s(), "imgvwAfterBokesh")->image().size(),
                 state().visiblePart().size());
    }

    void cursorOutlineFollowsTheZoom()
    {
        const double fitted = canvas()->cursorImage().width();
        key(Qt::Key_1, Qt::ControlModifier);
        const double at100 = canvas()->cursorImage().width();
        key(Qt::Key_2, Qt::ControlModifier);
        const double at200 = canvas()->cursorImage().width();
        const double stamp = canvas()->pointSize();
        QVERIFY(stamp > 1);
        const double perPoint = 1.0 / state().fitScale() * canvas()->devicePixelRatioF();
        // (stamp x zoom + 1) points across, within what a cursor may be.
        QCOMPARE(qRound(fitted), int(std::ceil(stamp + 1)));
        QVERIFY(std::abs(at100 - std::min(stamp * perPoint, 512.0) - 1) <= 1);
        QVERIFY(std::abs(at200 - std::min(2 * stamp * perPoint, 512.0) - 1) <= 1);
        QVERIFY(at200 > at100 && at100 > fitted);
    }

    void aNewPhotoComesInFitted()
    {
        key(Qt::Key_2, Qt::ControlModifier);
        expectZoomed(2.0);
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("next.png"), kPhoto, "PNG"));
        QTRY_COMPARE(QFileInfo(s()->document()->photoPath()).fileName(),
                     QStringLiteral("next.png"));
        f.waitForPreviewIdle();
        expectFitted();
    }

    void resizingKeepsTheZoomAndTheCentre()
    {
        key(Qt::Key_1, Qt::ControlModifier);
        const QPointF centre = state().photoPointAt(state().centre());
        f.window()->resize(1300, 900);
        QTRY_COMPARE(state().areaSize(), QSizeF(area()->size()));
        expectZoomed(1.0);
        QVERIFY(QLineF(state().photoPointAt(state().centre()), centre).length() <= 1.0);
    }
};

QTEST_MAIN(TestZoom)
#include "tst_gui_zoom.moc"
